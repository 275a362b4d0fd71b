#include "host/writers/sheet_name.h"

#include <algorithm>
#include <cstring>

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
  std::string sheet;
  for (char c : name) sheet += std::strchr(":\\/?*[]", c) != nullptr && c != '\0' ? '_' : c;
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
