#include "field_blocks.h"

#include <stdexcept>

namespace qadb::builder::detail {
namespace {

namespace fmt = qaformat;

// Older-layout name and continuation blocks need the name class or above; the newer layout's name
// block is written with it too.
constexpr uint8_t kNameBlockClass = fmt::kMinNameClass;

// Older-layout name entry: the marker, the length byte, bytes the reader skips, the name.
constexpr size_t kMaxOlderNameLength = fmt::kMaxOlderNameLength;

// The reader scans a name block for the next marker without a bound and compares the bytes it has read
// since position 8 with the used length only after a 1 and the byte after it. So that the scan for a
// name in the next block stops here instead of running into the following block, every older-layout
// name block ends, past its used length U, with zeros and then 1, 0xFF: the 0xFF is read at position
// U + 8, where the count first exceeds U.
std::vector<uint8_t> ScanStopTail() {
  std::vector<uint8_t> tail(fmt::kOlderNameScanPos - 1, 0);
  tail.push_back(fmt::kNameEntryMarker[0]);
  tail.push_back(0xFF);
  return tail;
}

std::vector<uint8_t> OlderNameEntry(const FieldPlan &field) {
  if (field.name.size() > kMaxOlderNameLength) {
    throw std::invalid_argument("field name \"" + field.name.substr(0, 20) + "...\" is " +
                                std::to_string(field.name.size()) +
                                " bytes; the older layout holds at most 255");
  }
  std::vector<uint8_t> entry(std::begin(fmt::kNameEntryMarker), std::end(fmt::kNameEntryMarker));
  entry.push_back(static_cast<uint8_t>(field.name.size()));
  entry.insert(entry.end(), fmt::kNameEntrySkipped, 0);
  AppendBytes(entry, field.name);
  return entry;
}

std::vector<Block> OlderNameBlocks(const DatabasePlan &desc) {
  std::vector<Block> blocks;
  size_t entriesInBlock = 0;
  auto startBlock = [&blocks, &entriesInBlock] {
    Block block;
    block.blockClass = kNameBlockClass;
    block.kind = fmt::kOlderNameKind;
    block.tail = ScanStopTail();
    blocks.push_back(block);
    entriesInBlock = 0;
  };
  startBlock();
  for (const FieldPlan &field : desc.fields) {
    if (field.unnamed) continue;
    if (desc.namesPerBlock != 0 && entriesInBlock == desc.namesPerBlock) startBlock();
    const std::vector<uint8_t> entry = OlderNameEntry(field);
    std::vector<uint8_t> &data = blocks.back().data;
    data.insert(data.end(), entry.begin(), entry.end());
    ++entriesInBlock;
  }
  return blocks;
}

Block NewerNameBlock(const DatabasePlan &desc) {
  const size_t count = desc.fields.size();
  Block block;
  block.blockClass = kNameBlockClass;
  block.kind = fmt::kNewerNameKind;
  static_assert(fmt::kNewerNameTablePos == fmt::kBlockHeaderSize + 1);
  block.data.push_back(0);  // position 11: not used
  // Entry k: start of name k relative to position 11; entry count is the end of the last name.
  size_t start = fmt::kNewerNameTablePos - fmt::kNewerNameBase + 2 * (count + 1);
  for (size_t k = 0; k <= count; ++k) {
    // A start past 0xFFFF also makes the block too long, which AppendBlock reports.
    PutU16(block.data, start);
    if (k < count) start += desc.fields[k].name.size();
  }
  for (const FieldPlan &field : desc.fields) AppendBytes(block.data, field.name);
  return block;
}

}  // namespace

size_t FieldDefinitionSize(Layout layout) { return fmt::DefinitionSize(layout == Layout::Newer); }

Block FieldDefinitionBlock(const DatabasePlan &desc) {
  const size_t size = FieldDefinitionSize(desc.layout);
  Block block;
  block.kind = fmt::kDefinitionKind;
  static_assert(fmt::kDefinitionsPos == fmt::kBlockHeaderSize);
  block.data.assign(desc.fields.size() * size, 0);
  for (size_t k = 0; k < desc.fields.size(); ++k) {
    const FieldPlan &field = desc.fields[k];
    uint8_t *definition = block.data.data() + k * size;
    if (field.unnamed) {
      definition[fmt::kUnnamedMarkPos] = fmt::kUnnamedMark;
      definition[fmt::kUnnamedFlagPos] = fmt::kUnnamedFlag;
    }
    definition[fmt::kTypeClassPos] = field.typeClass;
    definition[fmt::kAttributePos] = field.attribute;
  }
  return block;
}

std::vector<Block> FieldNameBlocks(const DatabasePlan &desc) {
  if (desc.layout == Layout::Newer) return {NewerNameBlock(desc)};
  return OlderNameBlocks(desc);
}

}  // namespace qadb::builder::detail
