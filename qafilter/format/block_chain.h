// The chain of blocks a database file is made of, from byte 3584 on.
#pragma once

#include "filter/instance.h"
#include "qaformat/layout.h"

using qaformat::kFirstBlockPos;

enum BlockHeaderResult : uint16_t {
  kBlockRead = 0,
  kSkippedBlock = 1,  // a block of the kind no search looks for; read like any other by every caller
  kChainEnd = 2,
};

inline uint8_t BlockKind(const FilterState &s) { return qaformat::KindOf(s.blockType); }
inline uint8_t BlockClass(const FilterState &s) { return qaformat::ClassOf(s.blockType); }

// Reads the header at nextBlockPos and advances nextBlockPos past the block. The stream is left
// at the block's data (position 11) unless the chain ends at the length.
uint16_t ReadBlockHeader(FilterInstance *instance);
