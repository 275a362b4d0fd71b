// The small primitives of the filter's hot path against the C library routines they stand in
// for, at every length and position around their word boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "io/buffered_stream.h"
#include "records/find_byte.h"
#include "records/small_copy.h"

namespace {

TEST(HotPathTest, FindByteAgreesWithMemchr) {
  // Bytes that trip a word-at-a-time search: the value itself, 0x01 and 0x00 around it, and the
  // value plus one (a borrow can mark the byte above a match).
  const unsigned char wanted[] = {0xFF, '.', ':', 0x00, 0x01};
  for (unsigned char value : wanted) {
    for (int length = 0; length <= 40; ++length) {
      for (int at = -1; at < length; ++at) {
        std::vector<char> text(static_cast<size_t>(length) + 1, 'x');
        for (int i = 0; i < length; ++i)
          text[static_cast<size_t>(i)] = static_cast<char>(i % 3 == 0 ? 1 : value + 1);
        if (at >= 0) text[static_cast<size_t>(at)] = static_cast<char>(value);
        if (at >= 0 && at + 1 < length) text[static_cast<size_t>(at) + 1] = static_cast<char>(value);
        const char *expected =
            static_cast<const char *>(std::memchr(text.data(), value, static_cast<size_t>(length)));
        ASSERT_EQ(FindByte(text.data(), length, value), expected)
            << "value " << int{value} << ", length " << length << ", match at " << at;
      }
    }
  }
}

TEST(HotPathTest, CopyBytesCopiesExactlyTheCount) {
  for (size_t count = 0; count <= 80; ++count) {
    std::vector<unsigned char> source(count + 8), target(count + 16, 0xEE);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i + 1);
    CopyBytes(target.data() + 4, source.data(), count);
    for (size_t i = 0; i < target.size(); ++i) {
      unsigned char expected = i >= 4 && i < 4 + count ? source[i - 4] : 0xEE;
      ASSERT_EQ(target[i], expected) << "count " << count << ", byte " << i;
    }
  }
}

}  // namespace
