// Where the block chain goes on and where it ends: the one stopping rule of every walk over the
// chain, in the filter and in the hosts. Allocation-free and without the standard library.
#pragma once

#include <cstdint>

namespace qaformat {

// What every read gives at the end of the data (and on a read failure): a 16-bit value no byte
// can have. A length read there is 0xFEFF (the two bytes kept to 16 bits), so the chain ends.
inline constexpr uint16_t kByteAtEndOfData = 0xFFFF;

struct ChainStep {
  bool ends;      // the chain ends at this block
  uint32_t next;  // else where the next block begins
};

// From a block's position and its header's length field (as read) to the next block. The chain
// ends at a length that is not positive as a signed 16-bit value (0, 0x8000 and above, the end of
// the data) and at one that would carry the position past the 32-bit end, where it would wrap to
// a position the walk has passed: so every step moves forward and every walk ends.
constexpr ChainStep FollowChain(uint32_t blockPos, uint16_t lengthField) {
  auto length = static_cast<int16_t>(lengthField);
  if (length <= 0 || blockPos > 0xFFFFFFFFu - static_cast<uint32_t>(length)) return {true, blockPos};
  return {false, blockPos + static_cast<uint32_t>(length)};
}

// A header whose kind byte is read at the end of the data ends the chain as well (after its
// length was taken: the walk's position has moved on).
constexpr bool KindEndsChain(uint16_t kindAsRead) { return kindAsRead == kByteAtEndOfData; }

static_assert(!FollowChain(3584, 1).ends && FollowChain(3584, 1).next == 3585);
static_assert(FollowChain(3584, 0).ends && FollowChain(3584, 0x8000).ends && FollowChain(3584, 0xFEFF).ends);
static_assert(!FollowChain(0xFFFFFFFFu - 0x7FFF, 0x7FFF).ends &&
              FollowChain(0xFFFFFFFFu - 0x7FFE, 0x7FFF).ends);

}  // namespace qaformat
