// Finding one byte value in a short piece of text. The pieces the converters search (a number's
// '.', a time's ':', a 0xFF in a text run) are mostly under 40 bytes, where a call to memchr costs
// more than the search: this looks at eight bytes at a time in a register instead.
#pragma once

#include <stdint.h>
#include <string.h>

// The first of count bytes at text that equals wanted, or null.
inline const char *FindByte(const char *text, int count, uint8_t wanted) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const uint64_t pattern = kOnes * wanted;
  int at = 0;
  for (; at + 8 <= count; at += 8) {
    uint64_t word;
    memcpy(&word, text + at, sizeof word);
    uint64_t x = word ^ pattern;  // a zero byte where the text holds wanted
    // The lowest bit set marks the first zero byte exactly (bytes are read low first).
    uint64_t zeros = (x - kOnes) & ~x & kHighs;
    if (zeros != 0) return text + at + (__builtin_ctzll(zeros) >> 3);
  }
  if (at == count) return nullptr;
  if (count >= 8) {
    // The last, partial word: read the final eight bytes, of which the first ones were seen.
    uint64_t word;
    memcpy(&word, text + count - 8, sizeof word);
    uint64_t x = word ^ pattern;
    uint64_t zeros = (x - kOnes) & ~x & kHighs;
    zeros &= ~uint64_t{0} << (8 * (at - (count - 8)));  // drop the bytes already searched
    return zeros != 0 ? text + count - 8 + (__builtin_ctzll(zeros) >> 3) : nullptr;
  }
  for (; at < count; ++at) {
    if (static_cast<uint8_t>(text[at]) == wanted) return text + at;
  }
  return nullptr;
}

inline char *FindByte(char *text, int count, uint8_t wanted) {
  return const_cast<char *>(FindByte(static_cast<const char *>(text), count, wanted));
}
