#include "host/writers/sql_names.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace qadb::host {
namespace {

// The small letters of the code pages' characters (cp437, cp850, cp1252, latin1) that MySQL and
// MariaDB take for their capitals in a name, found by asking a server for both names in one
// CREATE TABLE ("Duplicate column name"). Not among them: U+00B5 (micro sign) and U+0131 (dotless
// i), which the servers keep apart from U+039C and I. Sorted.
constexpr std::pair<char32_t, char32_t> kCapitals[] = {
    {0xE0, 0xC0},   {0xE1, 0xC1},   {0xE2, 0xC2},   {0xE3, 0xC3},   {0xE4, 0xC4},   {0xE5, 0xC5},
    {0xE6, 0xC6},   {0xE7, 0xC7},   {0xE8, 0xC8},   {0xE9, 0xC9},   {0xEA, 0xCA},   {0xEB, 0xCB},
    {0xEC, 0xCC},   {0xED, 0xCD},   {0xEE, 0xCE},   {0xEF, 0xCF},   {0xF0, 0xD0},   {0xF1, 0xD1},
    {0xF2, 0xD2},   {0xF3, 0xD3},   {0xF4, 0xD4},   {0xF5, 0xD5},   {0xF6, 0xD6},   {0xF8, 0xD8},
    {0xF9, 0xD9},   {0xFA, 0xDA},   {0xFB, 0xDB},   {0xFC, 0xDC},   {0xFD, 0xDD},   {0xFE, 0xDE},
    {0xFF, 0x178},  {0x153, 0x152}, {0x161, 0x160}, {0x17E, 0x17D}, {0x192, 0x191}, {0x3B1, 0x391},
    {0x3B4, 0x394}, {0x3B5, 0x395}, {0x3C0, 0x3A0}, {0x3C3, 0x3A3}, {0x3C4, 0x3A4}, {0x3C6, 0x3A6},
};

// The code point at text[*at] (advancing *at past it); a byte that starts no character is itself.
char32_t NextCodePoint(std::string_view text, size_t *at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(*at);
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
  if (*at + length > text.size()) length = 1;
  char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (size_t i = 1; i < length; ++i) code = (code << 6) | (byte(*at + i) & 0x3F);
  *at += length;
  return code;
}

void AppendUtf8(char32_t code, std::string &out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

char32_t Capital(char32_t code) {
  if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
  auto found =
      std::lower_bound(std::begin(kCapitals), std::end(kCapitals), code,
                       [](const std::pair<char32_t, char32_t> &pair, char32_t c) { return pair.first < c; });
  return found != std::end(kCapitals) && found->first == code ? found->second : code;
}

}  // namespace

std::string MysqlNameKey(std::string_view name) {
  std::string key;
  for (size_t at = 0; at < name.size();) AppendUtf8(Capital(NextCodePoint(name, &at)), key);
  return key;
}

std::string WithoutControls(std::string_view name) {
  std::string safe;
  for (size_t at = 0; at < name.size();) {
    size_t start = at;
    char32_t code = NextCodePoint(name, &at);
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
      safe += '_';
    } else {
      safe.append(name.substr(start, at - start));
    }
  }
  return safe;
}

}  // namespace qadb::host
