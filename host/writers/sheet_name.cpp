#include "host/writers/sheet_name.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "host/writers/utf8_cut.h"
#include "host/writers/xlsx_writer.h"

namespace qadb::host {
namespace {

constexpr size_t kNarrowest = 6;
constexpr size_t kWidest = 60;

// The bytes of the first `characters` characters of text.
size_t PrefixBytes(const std::string &text, size_t characters) {
  return Utf8PrefixBytes(text.data(), text.size(), characters);
}

std::string Lowercase(std::string text) {
  for (char &c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

}  // namespace

std::string SheetName(const std::string &name, const std::string &reserved) {
  // The characters a sheet cannot have, controls (which XML cannot hold in a name) and bytes
  // that are not UTF-8 (a file name in another character set) each become '_'.
  std::string sheet;
  for (size_t i = 0; i < name.size();) {
    size_t length = Utf8CharacterAt(name.data() + i, name.size() - i);
    auto c = static_cast<unsigned char>(name[i]);
    bool refused = length == 0 || c < 0x20 || c == 0x7F || std::strchr(":\\/?*[]", name[i]) != nullptr;
    if (refused) {
      sheet += '_';
      i += length == 0 ? 1 : length;
    } else {
      sheet.append(name, i, length);
      i += length;
    }
  }
  sheet.resize(PrefixBytes(sheet, kSheetNameCharacters));
  if (!sheet.empty() && sheet.front() == '\'') sheet.front() = '_';
  if (!sheet.empty() && sheet.back() == '\'') sheet.back() = '_';
  if (sheet.empty()) sheet = "records";
  std::string lower = Lowercase(sheet);
  if (lower == Lowercase(reserved) || lower == "history") {
    sheet.resize(PrefixBytes(sheet, kSheetNameCharacters - 1));
    sheet += '_';
  }
  return sheet;
}

std::vector<std::string> UniqueSheetNames(const std::vector<std::string> &tables,
                                          const std::string &reserved) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (const std::string &table : tables) {
    names.push_back(SheetName(table, reserved));
    taken.insert(Lowercase(names.back()));
  }
  std::set<std::string> used;
  for (std::string &name : names) {
    std::string candidate = name;
    for (int n = 2; used.count(Lowercase(candidate)) != 0; ++n) {
      std::string suffix = "-" + std::to_string(n);
      candidate = name.substr(0, PrefixBytes(name, kSheetNameCharacters - suffix.size())) + suffix;
      if (taken.count(Lowercase(candidate)) != 0) candidate = name;  // another table's own: the next number
    }
    used.insert(Lowercase(candidate));
    name = candidate;
  }
  return names;
}

std::string NumberedSheetName(const std::string &first, uint32_t n) {
  if (n <= 1) return first;
  std::string suffix = " (" + std::to_string(n) + ")";
  std::string sheet = first.substr(0, PrefixBytes(first, kSheetNameCharacters - suffix.size()));
  // A cut that leaves an apostrophe at the end is fine: the suffix follows it.
  return sheet + suffix;
}

double ColumnWidth(size_t characters) {
  return static_cast<double>(std::clamp(characters + 2, kNarrowest, kWidest));
}

}  // namespace qadb::host
