// One byte of a code page converted to UTF-8 by the system's iconv: what the table generator
// writes and what the test compares the compiled-in tables with. Linux only.
#pragma once

#include <iconv.h>

#include <string>
#include <vector>

#include "host/encoding/code_page_list.h"

namespace qadb::host {

// Every byte of the code page, in UTF-8; empty when iconv does not know the code page.
inline std::vector<std::string> IconvCodePage(const char *iconvName) {
  iconv_t cd = iconv_open("UTF-8", iconvName);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::vector<std::string> bytes(256);
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    char out[8];
    char *inPtr = &in;
    size_t inLeft = 1;
    char *outPtr = out;
    size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh state for every byte
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
      bytes[static_cast<size_t>(b)] = kReplacementCharacter;
    } else {
      bytes[static_cast<size_t>(b)].assign(out, sizeof out - outLeft);
    }
  }
  iconv_close(cd);
  return bytes;
}

}  // namespace qadb::host
