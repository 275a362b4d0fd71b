// The chain of blocks a database file is made of, from byte 3584 on.
#pragma once

#include "filter/instance.h"
#include "qaformat/chain.h"
#include "qaformat/layout.h"

using qaformat::kFirstBlockPos;

enum BlockHeaderResult : uint16_t {
  kBlockRead = 0,
  kSkippedBlock = 1,  // a block of the kind no search looks for; read like any other by every caller
  kChainEnd = 2,
};

inline uint8_t BlockKind(const FilterState &state) { return qaformat::KindOf(state.blockType); }
inline uint8_t BlockClass(const FilterState &state) { return qaformat::ClassOf(state.blockType); }

// Reads the header at nextBlockPos and advances nextBlockPos past the block. The stream is left
// at the block's data (position 11) unless the chain ends at the length.
//
// This is where the chain ends, for every walk: at the end of the data (the kind byte reads as
// kEndOfData) and wherever qaformat::FollowChain says so (a length that is not positive, or one
// that would wrap past the 32-bit end). At a length that ends the chain nextBlockPos stays, so a further call
// reads the same header again and ends again.
uint16_t ReadBlockHeader(FilterInstance *instance);

// What a walk's test says about the block whose header was just read.
enum class WalkStep { kWalkOn, kFound, kGiveUp };

// The walk over the chain that every search makes: reads the headers from nextBlockPos on, one
// after the other, asking `test` about each, until it finds one (true) or gives up (false). The
// chain's end stops it too (false), so a walk ends wherever the chain does.
template <typename Test>
bool WalkChain(FilterInstance *instance, Test test) {
  for (;;) {
    if (ReadBlockHeader(instance) == kChainEnd) return false;
    switch (test(instance->state)) {
      case WalkStep::kFound:
        return true;
      case WalkStep::kGiveUp:
        return false;
      case WalkStep::kWalkOn:
        break;
    }
  }
}

// A walk from the chain's first block until a block of `kind`.
bool FindBlockOfKind(FilterInstance *instance, uint8_t kind);

// Reads the header at blockPos and then the one of the block after it, leaving the second as the
// current block; false when the chain ends at either.
bool ReadBlockAfter(FilterInstance *instance, uint32_t blockPos);
