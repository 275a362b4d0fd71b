#include "record_block.h"

#include <stdexcept>

namespace qadb::builder::detail {
namespace {

uint8_t FlagOrDefault(int flag, uint8_t fallback) {
  if (flag < 0) return fallback;
  if (flag > 0xFF) throw std::invalid_argument("block flag " + std::to_string(flag) + " is not a byte");
  return static_cast<uint8_t>(flag);
}

}  // namespace

Block RecordBlock(const DatabasePlan &desc, const RecordPlan &record) {
  const size_t count = desc.fields.size();
  if (record.values.size() > count) {
    throw std::invalid_argument("a record has " + std::to_string(record.values.size()) + " values for " +
                                std::to_string(count) + " fields");
  }
  Block block;
  block.kind = qaformat::kRecordKind;
  block.flagA = FlagOrDefault(record.blockFlagA, desc.recordBlockFlagA);
  block.flagB = FlagOrDefault(record.blockFlagB, desc.recordBlockFlagB);
  // Offsets are relative to position 11: the flag byte, the data offset, then one end offset per field.
  static_assert(qaformat::kRecordOffsetBase == qaformat::kBlockHeaderSize);
  const size_t dataOffset = qaformat::RecordDataOffset(count);
  size_t valueBytes = 0;
  for (const std::string &value : record.values) valueBytes += value.size();
  block.data.reserve(dataOffset + valueBytes);
  block.data.push_back(record.recordFlag);
  PutU16(block.data, dataOffset);
  size_t end = dataOffset;
  for (size_t k = 0; k < count; ++k) {
    if (k < record.values.size()) end += record.values[k].size();
    // Offsets past 0xFFFF only occur in blocks that AppendBlock refuses as too long.
    PutU16(block.data, end);
  }
  for (const std::string &value : record.values) AppendBytes(block.data, value);
  return block;
}

}  // namespace qadb::builder::detail
