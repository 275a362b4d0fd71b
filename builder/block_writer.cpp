/*
 * Serializes one block at a time: AppendBlock works out the two lengths from the block's data and
 * tail, checks them against the format's limits, and then puts header, data and tail to the sink
 * in that order. The sink's running size serves as the block's position, so blocks must be
 * appended in file order.
 */
#include "block_writer.h"

#include <limits>
#include <stdexcept>

#include "database_builder.h"

namespace qadb::builder::detail {

// Low byte first; bits above the sixteenth are dropped, so 0x12345 is stored as 45 23.
void PutU16(std::vector<uint8_t> &bytes, size_t value) {
  bytes.push_back(static_cast<uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void AppendBytes(std::vector<uint8_t> &bytes, const std::string &text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

uint32_t AppendBlock(ByteSink &out, const Block &block, const std::string &what) {
  // The used length counts the 11 header bytes but not the tail: 5 data bytes and a 3-byte tail
  // give used 16 and length 19.
  const size_t used = kBlockHeaderSize + block.data.size();
  const size_t length = used + block.tail.size();
  if (length > kMaxBlockLength) {
    throw std::invalid_argument(what + " needs a block of " + std::to_string(length) + " bytes; at most " +
                                std::to_string(kMaxBlockLength) + " fit");
  }
  // Block positions are 32-bit in the format.
  if (out.size() + length > std::numeric_limits<uint32_t>::max()) {
    throw std::invalid_argument(what + " would end beyond the 4 GiB a database can address");
  }
  // Taken before the first Put, which moves the size on. The check above ensures that the cast
  // loses nothing.
  const auto position = static_cast<uint32_t>(out.size());
  uint8_t header[kBlockHeaderSize] = {};
  header[qaformat::kBlockClassPos] = block.blockClass;
  header[qaformat::kBlockLengthPos] = static_cast<uint8_t>(length & 0xFF);
  header[qaformat::kBlockLengthPos + 1] = static_cast<uint8_t>(length >> 8);
  header[qaformat::kBlockUsedPos] = static_cast<uint8_t>(used & 0xFF);
  header[qaformat::kBlockUsedPos + 1] = static_cast<uint8_t>(used >> 8);
  header[qaformat::kBlockFlagAPos] = block.flagA;
  header[qaformat::kBlockFlagBPos] = block.flagB;
  header[qaformat::kBlockKindPos] = block.kind;
  out.Put(header, sizeof header);
  out.Put(block.data);
  out.Put(block.tail);
  return position;
}

void AppendZeroLengthHeader(ByteSink &out) { out.PutZeros(kBlockHeaderSize); }

}  // namespace qadb::builder::detail
