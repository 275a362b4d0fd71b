/*
 * Makes column names unique, after restyling them if asked. Restyling can make two names equal or
 * leave one empty, so StyledColumnNames sends its results through MakeColumnNames, which compares
 * names by a key but returns them in their own spelling.
 */
#include "host/writers/column_names.h"

#include <unordered_set>

namespace qadb::host {
namespace {

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char &c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

bool Lower(char c) { return c >= 'a' && c <= 'z'; }
bool Upper(char c) { return c >= 'A' && c <= 'Z'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

std::string Snake(const std::string &name) {
  std::string out;
  bool gap = false;  // a separator is due before the next character kept
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool outside = static_cast<unsigned char>(c) >= 0x80;
    if (!outside && !Lower(c) && !Upper(c) && !Digit(c)) {
      gap = true;
      continue;
    }
    // A capital starts a word only after a lower-case letter or a digit: "UnitPrice2B" gives
    // "unit_price2_b", but "HTTPServer" gives "httpserver".
    if (Upper(c) && i > 0 && (Lower(name[i - 1]) || Digit(name[i - 1]))) gap = true;
    // A gap is written only between two kept characters, so "(Unit price)" gives "unit_price".
    if (gap && !out.empty()) out += '_';
    gap = false;
    out += Upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (!out.empty() && Digit(out[0])) out.insert(out.begin(), '_');
  return out;
}

}  // namespace

std::optional<NameStyle> NameStyleFromName(const std::string &name) {
  if (name == "as-is") return NameStyle::kAsIs;
  if (name == "lower") return NameStyle::kLower;
  if (name == "snake") return NameStyle::kSnake;
  return std::nullopt;
}

std::string StyledName(NameStyle style, const std::string &name) {
  switch (style) {
    case NameStyle::kLower:
      return Folded(name);
    case NameStyle::kSnake:
      return Snake(name);
    case NameStyle::kAsIs:
      break;
  }
  return name;
}

std::vector<std::string> StyledColumnNames(NameStyle style, const std::vector<std::string> &columns) {
  // Returned without a check for duplicates: as-is names must already be unique.
  if (style == NameStyle::kAsIs) return columns;
  std::vector<std::string> styled;
  for (const std::string &column : columns) styled.push_back(StyledName(style, column));
  return MakeColumnNames(styled);
}

std::vector<std::string> MakeColumnNames(const std::vector<std::string> &fieldNames) {
  return MakeColumnNames(fieldNames, Folded);
}

std::vector<std::string> MakeColumnNames(const std::vector<std::string> &fieldNames, NameKey key) {
  std::vector<std::string> columns;
  columns.reserve(fieldNames.size());
  std::unordered_set<std::string> taken;
  for (size_t i = 0; i < fieldNames.size(); ++i) {
    std::string base = fieldNames[i].empty() ? "field_" + std::to_string(i + 1) : fieldNames[i];
    std::string candidate = base;
    // A successful insert also claims the name, and suffixed names are tested too: "A", "a_2", "a"
    // end as "A", "a_2", "a_3". The key must tell suffixes apart, or the loop would not end.
    for (int suffix = 2; !taken.insert(key(candidate)).second; ++suffix) {
      candidate = base + "_" + std::to_string(suffix);
    }
    columns.push_back(std::move(candidate));
  }
  return columns;
}

}  // namespace qadb::host
