// The block chain's building brick: one block header plus its bytes, put to the output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "qaformat/layout.h"

namespace qadb::builder::detail {

inline constexpr size_t kBlockHeaderSize = qaformat::kBlockHeaderSize;

struct Block {
  uint8_t blockClass = 0;
  uint8_t kind = 0;
  uint8_t flagA = 0, flagB = 0;
  std::vector<uint8_t> data;  // from position 11; all of it counts in the used length
  std::vector<uint8_t> tail;  // after the used length, still inside the block
};

// Puts `block` to `out` and returns its position. `what` names the block in the
// std::invalid_argument thrown, before anything is written, when it is longer than a block can be
// or would end beyond the positions a database can address.
uint32_t AppendBlock(ByteSink &out, const Block &block, const std::string &what);

// Puts the 11-byte header of length 0 that ends a chain.
void AppendZeroLengthHeader(ByteSink &out);

void PutU16(std::vector<uint8_t> &bytes, size_t value);
void AppendBytes(std::vector<uint8_t> &bytes, const std::string &text);

}  // namespace qadb::builder::detail
