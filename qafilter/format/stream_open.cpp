// VwStreamOpen: identify the filter, find the blocks that describe the database, and leave the
// instance at the first record block.
#include <string.h>

#include "format/block_chain.h"
#include "format/field_definitions.h"

namespace {

namespace fmt = qaformat;

constexpr char kDisplayName[QAFILTER_DISPLAY_NAME_SIZE] = "Q&A Database";

enum OpenStep : uint32_t { kFound = 0, kNotFound = VW_OPEN_NOT_A_DATABASE };

void FillFilterInfo(FilterInfo *info) {
  info->identifier = QAFILTER_IDENTIFIER;
  info->flags = QAFILTER_FLAGS;
  memcpy(info->displayName, kDisplayName, sizeof kDisplayName);
}

void RestartChain(FilterState &s) {
  s.save.nextBlockPos = kFirstBlockPos;
  s.blockType = 0;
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
  FilterState &s = instance->state;
  if (FindKind(instance, fmt::kStructureKind) != kFound) return kNotFound;
  StreamSeek(s.stream, s.blockStart + fmt::kLayoutPos);
  bool newer = StreamGetByte(s.stream) == fmt::kNewerLayoutVersion;
  s.newLayout = newer ? 1 : 0;
  s.fieldDefSize = static_cast<int16_t>(fmt::DefinitionSize(newer));
  return kFound;
}

// The older layout's name block is a kind-2 block of class 8 or more, or one whose data bytes
// 14 and 15 hold the marks 50 and 48. This search also gives up once the chain passes 2 GiB.
WalkStep TestOlderNameBlock(const FilterState &s) {
  static_assert(fmt::kNameBlockMarkPos15 == fmt::kNameBlockMarkPos14 + 1);
  for (uint32_t at = fmt::kBlockHeaderSize; at < fmt::kNameBlockMarkPos14; ++at) StreamGetByte(s.stream);
  uint16_t byte14 = StreamGetByte(s.stream);
  uint16_t byte15 = StreamGetByte(s.stream);
  if (s.save.nextBlockPos >= fmt::kNameSearchLimit) return WalkStep::kGiveUp;
  bool found = BlockKind(s) == fmt::kOlderNameKind &&
               (BlockClass(s) >= fmt::kMinNameClass || byte14 == fmt::kNameBlockMark14 ||
                byte15 == fmt::kNameBlockMark15);
  return found ? WalkStep::kFound : WalkStep::kWalkOn;
}

uint32_t FindOlderNameBlock(FilterInstance *instance) { return Find(instance, TestOlderNameBlock); }

uint32_t FindFieldNameBlock(FilterInstance *instance) {
  FilterState &s = instance->state;
  uint32_t found = s.newLayout ? FindKind(instance, fmt::kNewerNameKind) : FindOlderNameBlock(instance);
  if (found != kFound) return kNotFound;
  s.fieldNamePos = s.blockStart;
  return kFound;
}

uint32_t FindFieldDefinitions(FilterInstance *instance) {
  FilterState &s = instance->state;
  uint32_t found = Find(instance, [](const FilterState &at) {
    bool definitions = BlockKind(at) == fmt::kDefinitionKind && BlockClass(at) <= fmt::kMaxDefinitionClass;
    return definitions ? WalkStep::kFound : WalkStep::kWalkOn;
  });
  if (found != kFound) return kNotFound;
  s.fieldDefPos = s.blockStart;
  auto used = static_cast<int32_t>(s.blockEnd - s.blockStart);
  s.fieldCount = static_cast<int16_t>((used - static_cast<int32_t>(fmt::kDefinitionsPos)) / s.fieldDefSize);
  s.fieldGroupBase = 0;
  ReadFieldDefinitions(instance);
  return kFound;
}

uint32_t FindDisplaySettings(FilterInstance *instance) {
  FilterState &s = instance->state;
  uint32_t found = Find(instance, [](const FilterState &at) {
    return at.blockType == fmt::kHeaderBlockType ? WalkStep::kFound : WalkStep::kWalkOn;
  });
  if (found != kFound) return kNotFound;
  BufferedStream *stream = s.stream;
  StreamSeek(stream, s.blockStart + fmt::kCurrencySymbolPos);
  s.currencySymbol = static_cast<uint8_t>(StreamGetByte(stream));
  // The other settings follow one another from the currency position on.
  static_assert(fmt::kCurrencySpacePos == fmt::kCurrencyPositionPos + 1 &&
                fmt::kMoneyDecimalsPos == fmt::kCurrencyPositionPos + 2 &&
                fmt::kDecimalStylePos == fmt::kCurrencyPositionPos + 3 &&
                fmt::kTimeFormatPos == fmt::kCurrencyPositionPos + 4 &&
                fmt::kDateFormatPos == fmt::kCurrencyPositionPos + 5);
  StreamSeek(stream, s.blockStart + fmt::kCurrencyPositionPos);
  s.currencyPosition = static_cast<uint8_t>(StreamGetByte(stream));
  s.currencySpace = static_cast<uint8_t>(StreamGetByte(stream));
  s.moneyDecimals = static_cast<uint8_t>(StreamGetByte(stream) - 1);  // stored as decimals + 1
  s.decimalStyle = static_cast<uint8_t>(StreamGetByte(stream));
  s.timeFormat = static_cast<uint8_t>(StreamGetByte(stream));
  s.dateFormat = static_cast<uint8_t>(StreamGetByte(stream));
  return kFound;
}

uint32_t FindFirstRecordBlock(FilterInstance *instance) {
  FilterState &s = instance->state;
  s.fieldGroupBase = 0;
  bool found = FindBlockOfKind(instance, fmt::kRecordKind);
  s.save.recordBlockPos = s.blockStart;
  return found ? kFound : kNotFound;
}

}  // namespace

extern "C" QAFILTER_API uint32_t QAFILTER_CDECL VwStreamOpen(BufferedStream *stream, uint32_t, uint32_t,
                                                             FilterInfo *info, FilterInstance *instance) {
  FillFilterInfo(info);
  FilterState &s = instance->state;
  s.save.recordNumber = 0;
  s.fieldCount = 0;
  s.currentField = 0;
  s.textMore = 0;
  s.sequentialRead = 0;
  s.endOfData = 0;
  s.stream = stream;
  RestartChain(s);

  uint32_t (*const steps[])(FilterInstance *) = {FindStructureBlock, FindFieldNameBlock, FindFieldDefinitions,
                                                 FindDisplaySettings, FindFirstRecordBlock};
  for (auto step : steps) {
    if (step(instance) != kFound) return VW_OPEN_NOT_A_DATABASE;
  }
  return VW_OPEN_OK;
}
