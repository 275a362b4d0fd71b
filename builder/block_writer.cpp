#include "block_writer.h"

#include <limits>
#include <stdexcept>

#include "database_builder.h"

namespace qadb::builder::detail {

void PutU16(std::vector<uint8_t> &bytes, size_t value) {
  bytes.push_back(static_cast<uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void AppendBytes(std::vector<uint8_t> &bytes, const std::string &text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

uint32_t AppendBlock(std::vector<uint8_t> &file, const Block &block, const std::string &what) {
  const size_t used = kBlockHeaderSize + block.data.size();
  const size_t length = used + block.tail.size();
  if (length > kMaxBlockLength) {
    throw std::invalid_argument(what + " needs a block of " + std::to_string(length) + " bytes; at most " +
                                std::to_string(kMaxBlockLength) + " fit");
  }
  // Block positions are 32-bit in the format.
  if (file.size() + length > std::numeric_limits<uint32_t>::max()) {
    throw std::invalid_argument(what + " would end beyond the 4 GiB a database can address");
  }
  const auto position = static_cast<uint32_t>(file.size());
  file.push_back(block.blockClass);
  file.insert(file.end(), 3, 0);
  PutU16(file, length);
  PutU16(file, used);
  file.push_back(block.flagA);
  file.push_back(block.flagB);
  file.push_back(block.kind);
  file.insert(file.end(), block.data.begin(), block.data.end());
  file.insert(file.end(), block.tail.begin(), block.tail.end());
  return position;
}

void AppendZeroLengthHeader(std::vector<uint8_t> &file) { file.insert(file.end(), kBlockHeaderSize, 0); }

}  // namespace qadb::builder::detail
