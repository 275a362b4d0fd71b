// The block chain as the filter walks it, over the file's bytes. Every walk the host makes over
// the chain (the describing blocks, the record blocks) goes through ChainWalk, which ends where
// the filter's walk ends (qaformat::FollowChain), so the host never finds a block the filter does
// not, nor walks on where it stops. Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/database/byte_source.h"
#include "qaformat/chain.h"
#include "qaformat/layout.h"

namespace qadb::host {

// The source's bytes through a window of a given size. A byte past the end of the data (or where
// a read fails) reads as qaformat::kByteAtEndOfData, as the filter's stream gives it.
class ByteWindow {
 public:
  ByteWindow(ByteSource &source, size_t windowBytes) : source_(source), window_(windowBytes) {}
  uint16_t Byte(uint64_t pos) {
    if (pos < start_ || pos >= start_ + filled_) {
      if (!Fill(pos)) return qaformat::kByteAtEndOfData;
    }
    return window_[static_cast<size_t>(pos - start_)];  // within the window: fits size_t
  }
  // Two bytes, low first, kept to 16 bits as the filter keeps them.
  uint16_t Word(uint64_t pos) { return static_cast<uint16_t>(Byte(pos) + Byte(pos + 1) * 256u); }
  // The count bytes at pos in one piece, or null when they are not all in the source (or do not
  // fit the window).
  const uint8_t *Piece(uint64_t pos, size_t count) {
    if (count > window_.size()) return nullptr;
    if (pos < start_ || pos + count > start_ + filled_) {
      Fill(pos);
      if (filled_ < count) return nullptr;
    }
    return window_.data() + static_cast<size_t>(pos - start_);
  }

 private:
  bool Fill(uint64_t pos) {
    start_ = pos;
    filled_ = source_.ReadAt(pos, window_.data(), window_.size());
    return filled_ > 0;
  }
  ByteSource &source_;
  std::vector<uint8_t> window_;
  uint64_t start_ = 0;
  size_t filled_ = 0;
};

// A block header as the filter reads it.
struct BlockHeader {
  uint32_t start = 0;   // the block's first byte
  uint16_t length = 0;  // the length field as read
  uint32_t next = 0;    // where the next block begins
  uint32_t end = 0;     // start + the used length
  uint8_t blockClass = 0;
  uint16_t kind = 0;  // as read: qaformat::kByteAtEndOfData at the end of the data
  uint8_t flagA = 0;
  uint8_t flagB = 0;
  uint16_t type() const { return static_cast<uint16_t>(blockClass * 256u + kind); }
};

class ChainWalk {
 public:
  explicit ChainWalk(ByteWindow &bytes, uint32_t from = qaformat::kFirstBlockPos)
      : bytes_(bytes), next_(from) {}
  void Restart(uint32_t from = qaformat::kFirstBlockPos) { next_ = from; }
  // Reads the header at the walk's position and moves on past its block; false when the chain
  // ends there. header() then holds what was read of the header that ended it: its start and
  // length always, the rest only when the chain ended at its kind byte.
  bool Next();
  // Walks from the chain's first block to the first one `test` accepts (given the header).
  template <typename Test>
  bool Find(Test test) {
    Restart();
    while (Next()) {
      if (test(header_)) return true;
    }
    return false;
  }
  const BlockHeader &header() const { return header_; }
  ByteWindow &bytes() { return bytes_; }

 private:
  ByteWindow &bytes_;
  uint32_t next_;
  BlockHeader header_;
};

}  // namespace qadb::host
