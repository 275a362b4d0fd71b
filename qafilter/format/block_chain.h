// The chain of blocks a database file is made of, from byte 3584 on.
#pragma once

#include "filter/instance.h"

constexpr uint32_t kFirstBlockPos = 0xE00;

enum BlockHeaderResult : uint16_t {
  kBlockRead = 0,
  kBlockKind31 = 1,  // read like any other block by every caller
  kChainEnd = 2,
};

inline uint8_t BlockKind(const FilterState &s) { return static_cast<uint8_t>(s.blockType & 0xFF); }
inline uint8_t BlockClass(const FilterState &s) { return static_cast<uint8_t>(s.blockType >> 8); }

// Reads the header at nextBlockPos and advances nextBlockPos past the block. The stream is left
// at the block's data (position 11) unless the chain ends at the length.
uint16_t ReadBlockHeader(FilterInstance *instance);
