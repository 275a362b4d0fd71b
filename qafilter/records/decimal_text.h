// Reading a decimal number from a stored piece of text, with the rules of the C library's atoi
// (leading white space, an optional sign, digits up to the first other character, no digits
// giving 0), but over a counted piece that need not end in a NUL, and with defined results for
// any number of digits: the value wraps in unsigned 32-bit arithmetic.
#pragma once

#include <stdint.h>

inline bool IsAtoiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline int32_t ParseDecimal(const char *text, int length) {
  int at = 0;
  while (at < length && IsAtoiSpace(text[at])) ++at;
  bool negative = false;
  if (at < length && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  uint32_t value = 0;
  for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10u + static_cast<uint32_t>(text[at] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}
