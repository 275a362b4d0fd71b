// For the one pass over a cell that asks whether any of its bytes is of some kind (one that
// calls for quotes or an escape, or one at 0x80 and above): the text as 16-byte SSE2 vectors.
// Pieces may overlap and a short text's bytes may repeat, which does not change whether a byte is
// present; no byte past the text is read and nothing is copied. x86-64 (and any SSE2 build);
// other builds scan a word or a byte at a time. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace qadb::host {

inline uint64_t LoadBytes8(const char *at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

inline uint32_t LoadBytes4(const char *at) {
  uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// A text of 1 to 15 bytes as one vector of its bytes, each lane holding one of them (so no lane
// holds a byte that is not in the text), every byte among them.
inline __m128i ShortPiece(const char *data, size_t size) {
  if (size >= 8)
    return _mm_set_epi64x(static_cast<int64_t>(LoadBytes8(data + size - 8)),
                          static_cast<int64_t>(LoadBytes8(data)));
  if (size >= 4) {
    int first = static_cast<int>(LoadBytes4(data));
    int last = static_cast<int>(LoadBytes4(data + size - 4));
    return _mm_set_epi32(last, first, last, first);
  }
  auto byte = [data](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(data[i])); };
  return _mm_set1_epi32(
      static_cast<int>(byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16 | byte(0) << 24));
}

// Calls piece(v) for vectors that together hold every byte of the text and no other (none for an
// empty text).
template <typename Piece>
inline void ForEachPiece(const char *data, size_t size, Piece piece) {
  if (size < 16) {
    if (size > 0) piece(ShortPiece(data, size));
    return;
  }
  size_t i = 0;
  for (; i + 16 <= size; i += 16) piece(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i)));
  if (i < size) piece(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + size - 16)));
}

}  // namespace qadb::host
#endif

#include <string_view>

namespace qadb::host {

// Whether any byte of text is among those of set (a few bytes): one pass, sixteen bytes at a time
// where SSE2 is there.
inline bool HoldsAnyOf(std::string_view text, std::string_view set) {
#if defined(__SSE2__)
  __m128i found = _mm_setzero_si128();
  ForEachPiece(text.data(), text.size(), [&](__m128i v) {
    for (char c : set) found = _mm_or_si128(found, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
  });
  return _mm_movemask_epi8(found) != 0;
#else
  for (char c : text) {
    if (set.find(c) != std::string_view::npos) return true;
  }
  return false;
#endif
}

}  // namespace qadb::host
