// Copying a few bytes without a call. Most pieces the converters copy are 1 to 16 bytes (a date's
// month, a number's group of three, a short text field), where the call to memcpy costs more than
// the copy; those (and up to 64 bytes) are done with at most two loads and two stores (of up to
// 32 bytes) that may overlap.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

inline void CopyBytes(void *destination, const void *source, size_t count) {
  auto *to = static_cast<uint8_t *>(destination);
  const auto *from = static_cast<const uint8_t *>(source);
  if (count >= 8) {
    if (count > 16) {
      if (count > 32) {
        if (count > 64) {
          memcpy(to, from, count);
          return;
        }
        // 33 to 64 (longer text fields, long-text chunks' ends): the first and the last 32.
        uint8_t head[32], tail[32];
        memcpy(head, from, 32);
        memcpy(tail, from + count - 32, 32);
        memcpy(to, head, 32);
        memcpy(to + count - 32, tail, 32);
        return;
      }
      // 17 to 32 (most text fields): two sixteen-byte pieces that may overlap.
      uint8_t head[16], tail[16];
      memcpy(head, from, 16);
      memcpy(tail, from + count - 16, 16);
      memcpy(to, head, 16);
      memcpy(to + count - 16, tail, 16);
      return;
    }
    uint64_t head, tail;
    memcpy(&head, from, 8);
    memcpy(&tail, from + count - 8, 8);
    memcpy(to, &head, 8);
    memcpy(to + count - 8, &tail, 8);
  } else if (count >= 4) {
    uint32_t head, tail;
    memcpy(&head, from, 4);
    memcpy(&tail, from + count - 4, 4);
    memcpy(to, &head, 4);
    memcpy(to + count - 4, &tail, 4);
  } else if (count > 0) {
    // 1 to 3 bytes: the first, the middle and the last (some of them the same byte).
    uint8_t first = from[0], middle = from[count / 2], last = from[count - 1];
    to[0] = first;
    to[count / 2] = middle;
    to[count - 1] = last;
  }
}
