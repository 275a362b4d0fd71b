// The code pages qadb converts from, each with the name the system's iconv gives it. The
// generator (make_code_page_tables) converts every byte of each through iconv at build time, in
// this order, so the compiled-in tables and this list always agree.
// Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <cstddef>

namespace qadb::host {

struct CodePageName {
  const char *name;       // as --encoding takes it
  const char *iconvName;  // as iconv_open takes it
};

inline constexpr CodePageName kCodePageNames[] = {
    {"cp437", "CP437"}, {"cp850", "CP850"}, {"cp1252", "CP1252"}, {"latin1", "ISO-8859-1"}};
inline constexpr size_t kCodePageCount = sizeof kCodePageNames / sizeof kCodePageNames[0];

// One byte of a code page in UTF-8: at most three bytes (every page here maps into the Basic
// Multilingual Plane), U+FFFD for a byte the page leaves undefined.
struct CodePageByte {
  unsigned char size;
  char utf8[4];  // NUL after the last byte, so a table entry can be written as a string literal
};

// U+FFFD, what a byte the code page leaves undefined becomes.
inline constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// The generated tables: kCodePageBytes[page][byte], page in the order of kCodePageNames.
extern const CodePageByte kCodePageBytes[kCodePageCount][256];

}  // namespace qadb::host
