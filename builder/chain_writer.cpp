/*
 * Lays out the whole block chain in its fixed order, with the description's extra blocks slotted
 * in at their places. The constructor writes everything up to the records, AppendRecord adds one
 * block per record, and Finish closes the chain. Each block goes through AppendBlock, whose
 * returned position is kept in positions_ or handed to the caller. Finish has no guard against a
 * second call, so callers must make it just once.
 */
#include "chain_writer.h"

#include "block_writer.h"
#include "field_blocks.h"
#include "record_block.h"

namespace qadb::builder::detail {
namespace {

namespace fmt = qaformat;

// The structure and header blocks are written long enough for their last used byte.
constexpr size_t kSettingsBlockLength = fmt::kSettingsBlockLength;
static_assert(kSettingsBlockLength > fmt::kLastSettingPos && kSettingsBlockLength > fmt::kLayoutPos);

// A block of kSettingsBlockLength bytes, with `data[pos - 11]` addressed by block position.
Block SettingsBlock(uint8_t blockClass, uint8_t kind) {
  Block block;
  block.blockClass = blockClass;
  block.kind = kind;
  // The header is not part of data, so it is subtracted to make the finished block exactly
  // kSettingsBlockLength long. Bytes that no setting fills stay 0.
  block.data.assign(kSettingsBlockLength - kBlockHeaderSize, 0);
  return block;
}

// Block position 46, for example, is data[35]. A position beyond the block makes at() throw, and
// so does one inside the header, because the subtraction wraps to a huge index.
uint8_t &AtBlockPos(Block &block, size_t pos) { return block.data.at(pos - kBlockHeaderSize); }

Block StructureBlock(Layout layout) {
  Block block = SettingsBlock(0, fmt::kStructureKind);
  AtBlockPos(block, fmt::kLayoutPos) =
      layout == Layout::Newer ? fmt::kNewerLayoutVersion : fmt::kOlderLayoutVersion;
  return block;
}

Block HeaderBlock(const DisplaySettings &display) {
  Block block = SettingsBlock(fmt::kHeaderClass, fmt::kHeaderKind);
  AtBlockPos(block, fmt::kCurrencySymbolPos) = display.currencySymbol;
  AtBlockPos(block, fmt::kCurrencyPositionPos) = display.currencyPosition;
  AtBlockPos(block, fmt::kCurrencySpacePos) = display.currencySpace;
  // The one setting that is converted on its way into the block; the others are stored as given.
  AtBlockPos(block, fmt::kMoneyDecimalsPos) = fmt::StoredMoneyDecimals(display.moneyDecimals);
  AtBlockPos(block, fmt::kDecimalStylePos) = display.decimalStyle;
  AtBlockPos(block, fmt::kTimeFormatPos) = display.timeFormat;
  AtBlockPos(block, fmt::kDateFormatPos) = display.dateFormat;
  return block;
}

}  // namespace

ChainWriter::ChainWriter(const DatabasePlan &desc, ByteSink &out) : spec_(desc), out_(out) {
  // Sized before anything is written, because AppendExtras stores positions by index.
  positions_.extraBlockPos.assign(desc.extraBlocks.size(), 0);
  // Positions come from the sink's size, so the sink must be empty here. This gap also means that
  // no block starts at 0, which leaves 0 free to mark an omitted one.
  out_.PutZeros(kFirstBlockPos);
  // Extra blocks are written for every place, even when the block the place is named after is
  // omitted.
  AppendExtras(BlockPlace::BeforeStructure);
  if (!desc.omitStructureBlock)
    positions_.structurePos = AppendBlock(out_, StructureBlock(desc.layout), "the structure block");
  AppendExtras(BlockPlace::AfterStructure);
  if (!desc.omitHeaderBlock)
    positions_.headerPos = AppendBlock(out_, HeaderBlock(desc.display), "the header block");
  AppendExtras(BlockPlace::AfterHeader);
  if (!desc.omitFieldDefinitions) {
    positions_.fieldDefPos = AppendBlock(out_, FieldDefinitionBlock(desc),
                                         "defining " + std::to_string(desc.fields.size()) + " fields");
  }
  AppendExtras(BlockPlace::AfterFieldDefinitions);
  if (!desc.omitFieldNames) {
    const std::vector<Block> nameBlocks = FieldNameBlocks(desc);
    // There is always a first name block, even without fields, so front() is valid. The blocks
    // after it exist only in the older layout.
    positions_.fieldNamePos = AppendBlock(out_, nameBlocks.front(), "the field-name block");
    for (size_t i = 1; i < nameBlocks.size(); ++i) {
      positions_.nameContinuationPos.push_back(
          AppendBlock(out_, nameBlocks[i], "field-name continuation block"));
    }
  }
  AppendExtras(BlockPlace::AfterFieldNames);
  AppendExtras(BlockPlace::BeforeRecords);
}

uint32_t ChainWriter::AppendRecord(const RecordPlan &record) {
  const uint32_t position =
      AppendBlock(out_, RecordBlock(spec_, record), "record " + std::to_string(recordCount_));
  // The count rises only once the block is written, so a refused record leaves it unchanged and
  // the next one takes the same number in error messages.
  if (recordCount_++ == 0) AppendExtras(BlockPlace::AfterFirstRecord);
  return position;
}

void ChainWriter::Finish() {
  // Without records there is no first record; the blocks still come after every other block.
  if (recordCount_ == 0) AppendExtras(BlockPlace::AfterFirstRecord);
  // Has to come after the AfterFirstRecord blocks, and before the zero-length header, which ends
  // the chain.
  AppendExtras(BlockPlace::AtEnd);
  if (spec_.endWithZeroLengthBlock) AppendZeroLengthHeader(out_);
  out_.Flush();
}

void ChainWriter::AppendExtras(BlockPlace place) {
  // Results are filed under the index in the description, not the order of writing: with extras
  // {AtEnd, BeforeStructure}, the second is written first but its position still goes to
  // extraBlockPos[1].
  for (size_t i = 0; i < spec_.extraBlocks.size(); ++i) {
    const ExtraBlock &extra = spec_.extraBlocks[i];
    if (extra.place != place) continue;
    Block block;
    block.blockClass = extra.blockClass;
    block.kind = extra.kind;
    block.data = extra.data;
    positions_.extraBlockPos[i] = AppendBlock(out_, block, "extra block " + std::to_string(i));
  }
}

}  // namespace qadb::builder::detail
