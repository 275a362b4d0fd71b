// Cutting UTF-8 text without splitting a character. Portable.
#pragma once

#include <cstddef>

namespace qadb::host {

// The length in bytes of the longest prefix of a UTF-8 text with at most maxCharacters characters.
inline size_t Utf8PrefixBytes(const char *data, size_t size, size_t maxCharacters) {
  size_t characters = 0;
  for (size_t i = 0; i < size; ++i) {
    // A byte that is not a continuation byte starts a character.
    if ((static_cast<unsigned char>(data[i]) & 0xC0) != 0x80) {
      if (characters == maxCharacters) return i;
      ++characters;
    }
  }
  return size;
}

// The length in bytes of the longest prefix of at most maxBytes that ends between characters.
inline size_t Utf8CutBytes(const char *data, size_t size, size_t maxBytes) {
  if (size <= maxBytes) return size;
  size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(data[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace qadb::host
