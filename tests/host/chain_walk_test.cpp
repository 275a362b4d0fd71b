// The host's walk over the block chain ends where the filter's does: at a length that is not
// positive (the position stays), at a kind byte read at the end of the data (after moving on), and
// at a length that would wrap past the 32-bit end.
#include "host/database/chain_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qadb::host {
namespace {

// Bytes at `base` of a file `size` bytes long whose other bytes are zeros.
class SparseSource : public ByteSource {
 public:
  SparseSource(uint64_t size, uint64_t base, std::vector<uint8_t> bytes)
      : size_(size), base_(base), bytes_(std::move(bytes)) {}
  size_t ReadAt(uint64_t position, void *buffer, size_t count) override {
    if (position >= size_) return 0;
    count = static_cast<size_t>(std::min<uint64_t>(count, size_ - position));
    auto *out = static_cast<uint8_t *>(buffer);
    for (size_t i = 0; i < count; ++i) {
      uint64_t at = position + i;
      out[i] = at >= base_ && at - base_ < bytes_.size() ? bytes_[at - base_] : 0;
    }
    return count;
  }

 private:
  uint64_t size_;
  uint64_t base_;
  std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> Header(uint16_t length, uint8_t kind) {
  std::vector<uint8_t> header(qaformat::kBlockHeaderSize, 0);
  header[qaformat::kBlockLengthPos] = static_cast<uint8_t>(length & 0xFF);
  header[qaformat::kBlockLengthPos + 1] = static_cast<uint8_t>(length >> 8);
  header[qaformat::kBlockKindPos] = kind;
  return header;
}

TEST(ChainWalk, EndsWhereTheFilterEnds) {
  constexpr uint32_t kFirst = qaformat::kFirstBlockPos;
  struct Case {
    const char *what;
    uint16_t length;
    uint64_t size;         // the file's size
    bool firstIsABlock;    // the first header reads as a block
    uint32_t secondStart;  // where the walk reads next: the chain ends there
  } cases[] = {
      {"a block, then the end of the data", 20, kFirst + 20, true, kFirst + 20},
      {"a length of 1 is a block: the next header is one byte on", 1, kFirst + 64, true, kFirst + 1},
      {"a length of 0 ends the chain where it is", 0, kFirst + 64, false, kFirst},
      {"so does a length of 0x8000", 0x8000, kFirst + 64, false, kFirst},
      {"a kind byte past the end ends it after moving on", 20, kFirst + 8, false, kFirst + 20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SparseSource source(c.size, kFirst, Header(c.length, qaformat::kRecordKind));
    ByteWindow bytes(source, 4096);
    ChainWalk walk(bytes);
    EXPECT_EQ(walk.Next(), c.firstIsABlock);
    EXPECT_EQ(walk.header().start, kFirst);
    EXPECT_FALSE(walk.Next());
    EXPECT_EQ(walk.header().start, c.secondStart);
  }
}

// A file larger than positions reach: the block near the 32-bit end would carry the position
// round to the file's start, where the walk would go on for ever.
TEST(ChainWalk, AnAdvanceThatWrapsEndsTheChain) {
  constexpr uint32_t kNearTheTop = 0xFFFFF000u;
  SparseSource source(uint64_t{5} << 30, kNearTheTop, Header(0x7FFF, qaformat::kRecordKind));
  ByteWindow bytes(source, 4096);
  ChainWalk walk(bytes, kNearTheTop);
  EXPECT_FALSE(walk.Next());
  EXPECT_EQ(walk.header().start, kNearTheTop);
  EXPECT_EQ(walk.header().length, 0x7FFF);
  EXPECT_FALSE(walk.Next());  // and stays there
  EXPECT_EQ(walk.header().start, kNearTheTop);
}

}  // namespace
}  // namespace qadb::host
