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

// The length of the well-formed UTF-8 character at data (1 to 4), or 0 where the bytes there are
// not one (a stray continuation byte, a cut or overlong sequence, a surrogate, past U+10FFFF).
inline size_t Utf8CharacterAt(const char *data, size_t size) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(data[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || length > size) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
  if (lead == 0xED && byte(1) >= 0xA0) return 0;  // a surrogate
  if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
  if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // past U+10FFFF
  return length;
}

}  // namespace qadb::host
