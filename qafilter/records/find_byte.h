// Finding one byte value in a short piece of text. The pieces the converters search (a number's
// '.', a time's ':', a 0xFF in a text run) are mostly under 40 bytes, where a call to memchr costs
// more than the search: this looks at sixteen bytes at a time where SSE2 is there, else eight at a
// time in a register.
#pragma once

#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The index of the lowest byte whose high bit is set in marks (not 0). 32-bit builds look at
// the halves, so that no helper routine of the compiler's runtime is needed.
inline int FirstMarkedByte(uint64_t marks) {
#if UINTPTR_MAX > 0xFFFFFFFFu
  return __builtin_ctzll(marks) >> 3;
#else
  auto low = static_cast<uint32_t>(marks);
  if (low != 0) return __builtin_ctz(low) >> 3;
  return 4 + (__builtin_ctz(static_cast<uint32_t>(marks >> 32)) >> 3);
#endif
}

// Eight bytes at text, each marked by its high bit where it equals the byte repeated in pattern.
// Only the lowest mark is exact (a borrow can mark a byte above a match), and bytes are read low
// first, so the lowest mark is the first match.
inline uint64_t MatchMarks(const char *text, uint64_t pattern) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  uint64_t word;
  memcpy(&word, text, sizeof word);
  uint64_t x = word ^ pattern;  // a zero byte where the text holds the byte
  return (x - kOnes) & ~x & kHighs;
}

// The first of count bytes at text that equals wanted, or null.
inline const char *FindByte(const char *text, int count, uint8_t wanted) {
  const uint64_t pattern = 0x0101010101010101ull * wanted;
  int at = 0;
#if defined(__SSE2__)
  // Text fields are mostly 16 bytes or more: sixteen at a time, the last piece overlapping.
  if (count >= 16) {
    const __m128i pattern16 = _mm_set1_epi8(static_cast<char>(wanted));
    for (;; at += 16) {
      if (at + 16 > count) at = count - 16;
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at));
      auto marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern16)));
      if (marks != 0) return text + at + __builtin_ctz(marks);
      if (at + 16 == count) return nullptr;
    }
  }
#endif
  for (; at + 8 <= count; at += 8) {
    uint64_t marks = MatchMarks(text + at, pattern);
    if (marks != 0) return text + at + FirstMarkedByte(marks);
  }
  if (at == count) return nullptr;
  if (count >= 8) {
    // The last, partial word: the final eight bytes, less the first ones, already searched.
    int last = count - 8;
    uint64_t marks = MatchMarks(text + last, pattern) & (~uint64_t{0} << (8 * (at - last)));
    return marks != 0 ? text + last + FirstMarkedByte(marks) : nullptr;
  }
  for (; at < count; ++at) {
    if (static_cast<uint8_t>(text[at]) == wanted) return text + at;
  }
  return nullptr;
}

inline char *FindByte(char *text, int count, uint8_t wanted) {
  return const_cast<char *>(FindByte(static_cast<const char *>(text), count, wanted));
}

// Whether any of count bytes at text is 0xFF or NUL: the two bytes a text cell does not hand on
// as stored (0xFF starts a pair shown as spaces; a NUL ends a cell delivered as a C string).
inline bool HasPairLeadOrNul(const char *text, int count) {
  int at = 0;
#if defined(__SSE2__)
  if (count >= 16) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
    for (;; at += 16) {
      if (at + 16 > count) at = count - 16;  // the last piece overlaps the one before
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at));
      __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, zero), _mm_cmpeq_epi8(bytes, ones));
      if (_mm_movemask_epi8(hits) != 0) return true;
      if (at + 16 == count) return false;
    }
  }
#endif
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  auto marked = [&](int from) {
    uint64_t word;
    memcpy(&word, text + from, sizeof word);
    uint64_t inverted = ~word;  // a zero byte where the text holds 0xFF
    return (((word - kOnes) & inverted) | ((inverted - kOnes) & word)) & kHighs;
  };
  if (count >= 8) {
    for (; at + 8 <= count; at += 8) {
      if (marked(at) != 0) return true;
    }
    return at < count && marked(count - 8) != 0;  // the last eight, overlapping
  }
  for (; at < count; ++at) {
    auto byte = static_cast<uint8_t>(text[at]);
    if (byte == 0 || byte == 0xFF) return true;
  }
  return false;
}
