// VwStreamOpen: identify the filter, find the blocks that describe the database, and leave the
// instance at the first record block.
#include <string.h>

#include "format/block_chain.h"
#include "format/field_definitions.h"
#include "qaformat/display.h"

namespace {

namespace fmt = qaformat;

constexpr char kDisplayName[QAFILTER_DISPLAY_NAME_SIZE] = "Q&A Database";

enum OpenStep : uint32_t { kFound = 0, kNotFound = VW_OPEN_NOT_A_DATABASE };

void FillFilterInfo(FilterInfo *info) {
  info->identifier = QAFILTER_IDENTIFIER;
  info->flags = QAFILTER_FLAGS;
  memcpy(info->displayName, kDisplayName, sizeof kDisplayName);
}

void RestartChain(FilterState &state) {
  state.save.nextBlockPos = kFirstBlockPos;
  state.blockType = 0;
}

// A walk from the first block: kFound when `test` finds a block, kNotFound when the chain ends or
// the test gives up first.
template <typename Test>
uint32_t Find(FilterInstance *instance, Test test) {
  RestartChain(instance->state);
  return WalkChain(instance, test) ? kFound : kNotFound;
}

uint32_t FindKind(FilterInstance *instance, uint8_t kind) {
  RestartChain(instance->state);
  return FindBlockOfKind(instance, kind) ? kFound : kNotFound;
}

uint32_t FindStructureBlock(FilterInstance *instance) {
  FilterState &state = instance->state;
  if (FindKind(instance, fmt::kStructureKind) != kFound) return kNotFound;
  StreamSeek(state.stream, state.blockStart + fmt::kLayoutPos);
  bool newer = StreamGetByte(state.stream) == fmt::kNewerLayoutVersion;
  state.newLayout = newer ? 1 : 0;
  state.fieldDefSize = static_cast<int16_t>(fmt::DefinitionSize(newer));
  return kFound;
}

// The older layout's name block is a kind-2 block of class 8 or more, or one whose data bytes
// 14 and 15 hold the marks 50 and 48. This search also gives up once the chain passes 2 GiB.
WalkStep TestOlderNameBlock(const FilterState &state) {
  static_assert(fmt::kNameBlockMarkPos15 == fmt::kNameBlockMarkPos14 + 1);
  for (uint32_t at = fmt::kBlockHeaderSize; at < fmt::kNameBlockMarkPos14; ++at) StreamGetByte(state.stream);
  uint16_t byte14 = StreamGetByte(state.stream);
  uint16_t byte15 = StreamGetByte(state.stream);
  if (state.save.nextBlockPos >= fmt::kNameSearchLimit) return WalkStep::kGiveUp;
  bool found = BlockKind(state) == fmt::kOlderNameKind &&
               (BlockClass(state) >= fmt::kMinNameClass || byte14 == fmt::kNameBlockMark14 ||
                byte15 == fmt::kNameBlockMark15);
  return found ? WalkStep::kFound : WalkStep::kWalkOn;
}

uint32_t FindOlderNameBlock(FilterInstance *instance) { return Find(instance, TestOlderNameBlock); }

uint32_t FindFieldNameBlock(FilterInstance *instance) {
  FilterState &state = instance->state;
  uint32_t found = state.newLayout ? FindKind(instance, fmt::kNewerNameKind) : FindOlderNameBlock(instance);
  if (found != kFound) return kNotFound;
  state.fieldNamePos = state.blockStart;
  return kFound;
}

uint32_t FindFieldDefinitions(FilterInstance *instance) {
  FilterState &state = instance->state;
  uint32_t found = Find(instance, [](const FilterState &current) {
    bool definitions =
        BlockKind(current) == fmt::kDefinitionKind && BlockClass(current) <= fmt::kMaxDefinitionClass;
    return definitions ? WalkStep::kFound : WalkStep::kWalkOn;
  });
  if (found != kFound) return kNotFound;
  state.fieldDefPos = state.blockStart;
  // The used length of a valid database never claims more than its block holds: the count comes
  // from no more than the block's own length, so that a used length of 0xFFFF in a short block
  // cannot make thousands of fields, each read past the end of the file.
  uint32_t length = state.save.nextBlockPos - state.blockStart;
  uint32_t usedEnd = state.blockEnd - state.blockStart;
  auto used = static_cast<int32_t>(usedEnd < length ? usedEnd : length);
  state.fieldCount =
      static_cast<int16_t>((used - static_cast<int32_t>(fmt::kDefinitionsPos)) / state.fieldDefSize);
  state.fieldGroupBase = 0;
  ReadFieldDefinitions(instance);
  return kFound;
}

uint32_t FindDisplaySettings(FilterInstance *instance) {
  FilterState &state = instance->state;
  uint32_t found = Find(instance, [](const FilterState &current) {
    return current.blockType == fmt::kHeaderBlockType ? WalkStep::kFound : WalkStep::kWalkOn;
  });
  if (found != kFound) return kNotFound;
  BufferedStream *stream = state.stream;
  StreamSeek(stream, state.blockStart + fmt::kCurrencySymbolPos);
  state.currencySymbol = static_cast<uint8_t>(StreamGetByte(stream));
  // The other settings follow one another from the currency position on.
  static_assert(fmt::kCurrencySpacePos == fmt::kCurrencyPositionPos + 1 &&
                fmt::kMoneyDecimalsPos == fmt::kCurrencyPositionPos + 2 &&
                fmt::kDecimalStylePos == fmt::kCurrencyPositionPos + 3 &&
                fmt::kTimeFormatPos == fmt::kCurrencyPositionPos + 4 &&
                fmt::kDateFormatPos == fmt::kCurrencyPositionPos + 5);
  StreamSeek(stream, state.blockStart + fmt::kCurrencyPositionPos);
  state.currencyPosition = static_cast<uint8_t>(StreamGetByte(stream));
  state.currencySpace = static_cast<uint8_t>(StreamGetByte(stream));
  state.moneyDecimals = qaformat::MoneyDecimalsFromStored(static_cast<uint8_t>(StreamGetByte(stream)));
  state.decimalStyle = static_cast<uint8_t>(StreamGetByte(stream));
  state.timeFormat = static_cast<uint8_t>(StreamGetByte(stream));
  state.dateFormat = static_cast<uint8_t>(StreamGetByte(stream));
  return kFound;
}

uint32_t FindFirstRecordBlock(FilterInstance *instance) {
  FilterState &state = instance->state;
  state.fieldGroupBase = 0;
  bool found = FindBlockOfKind(instance, fmt::kRecordKind);
  state.save.recordBlockPos = state.blockStart;
  return found ? kFound : kNotFound;
}

}  // namespace

extern "C" QAFILTER_API uint32_t QAFILTER_CDECL VwStreamOpen(BufferedStream *stream, uint32_t, uint32_t,
                                                             FilterInfo *info, FilterInstance *instance) {
  FillFilterInfo(info);
  FilterState &state = instance->state;
  state.save.recordNumber = 0;
  state.fieldCount = 0;
  state.currentField = 0;
  state.textMore = 0;
  state.sequentialRead = 0;
  state.endOfData = 0;
  state.stream = stream;
  RestartChain(state);

  uint32_t (*const steps[])(FilterInstance *) = {FindStructureBlock, FindFieldNameBlock, FindFieldDefinitions,
                                                 FindDisplaySettings, FindFirstRecordBlock};
  for (auto step : steps) {
    if (step(instance) != kFound) return VW_OPEN_NOT_A_DATABASE;
  }
  return VW_OPEN_OK;
}
