#include "database_builder.h"

#include <fstream>
#include <stdexcept>

#include "block_writer.h"
#include "field_blocks.h"
#include "record_block.h"

namespace qadb::builder {
namespace {

using detail::AppendBlock;
using detail::Block;

constexpr uint8_t kStructureKind = 8;
constexpr uint8_t kHeaderClass = 1, kHeaderKind = 4;
// The structure and header blocks are written 64 bytes long, enough for their last used byte (62).
constexpr size_t kSettingsBlockLength = 64;
constexpr size_t kLayoutPos = 46;
constexpr uint8_t kOlderLayoutByte = 3, kNewerLayoutByte = 4;
constexpr size_t kCurrencySymbolPos = 51, kCurrencyPositionPos = 57;

// A block of kSettingsBlockLength bytes, with `data[pos - 11]` addressed by block position.
Block SettingsBlock(uint8_t blockClass, uint8_t kind) {
  Block block;
  block.blockClass = blockClass;
  block.kind = kind;
  block.data.assign(kSettingsBlockLength - detail::kBlockHeaderSize, 0);
  return block;
}

uint8_t &AtBlockPos(Block &block, size_t pos) { return block.data.at(pos - detail::kBlockHeaderSize); }

Block StructureBlock(Layout layout) {
  Block block = SettingsBlock(0, kStructureKind);
  AtBlockPos(block, kLayoutPos) = layout == Layout::Newer ? kNewerLayoutByte : kOlderLayoutByte;
  return block;
}

Block HeaderBlock(const DisplaySettings &display) {
  Block block = SettingsBlock(kHeaderClass, kHeaderKind);
  AtBlockPos(block, kCurrencySymbolPos) = display.currencySymbol;
  const uint8_t settings[] = {display.currencyPosition, display.currencySpace, display.moneyDecimalsStored,
                              display.decimalStyle,     display.timeFormat,    display.dateFormat};
  for (size_t i = 0; i < sizeof settings; ++i) AtBlockPos(block, kCurrencyPositionPos + i) = settings[i];
  return block;
}

// Writes the chain in order and records where each block went.
class ChainWriter {
 public:
  explicit ChainWriter(const DatabaseSpec &spec) : spec_(spec) {
    built_.bytes.assign(kFirstBlockPos, 0);
    built_.extraBlockPos.assign(spec.extraBlocks.size(), 0);
  }

  uint32_t Append(const Block &block, const std::string &what) {
    return AppendBlock(built_.bytes, block, what);
  }

  void AppendExtras(BlockPlace place) {
    for (size_t i = 0; i < spec_.extraBlocks.size(); ++i) {
      const ExtraBlock &extra = spec_.extraBlocks[i];
      if (extra.place != place) continue;
      Block block;
      block.blockClass = extra.blockClass;
      block.kind = extra.kind;
      block.data = extra.data;
      built_.extraBlockPos[i] = Append(block, "extra block " + std::to_string(i));
    }
  }

  BuiltDatabase &built() { return built_; }

 private:
  const DatabaseSpec &spec_;
  BuiltDatabase built_;
};

}  // namespace

BuiltDatabase Build(const DatabaseSpec &spec) {
  ChainWriter chain(spec);
  BuiltDatabase &built = chain.built();

  chain.AppendExtras(BlockPlace::BeforeStructure);
  if (!spec.omitStructureBlock)
    built.structurePos = chain.Append(StructureBlock(spec.layout), "the structure block");
  chain.AppendExtras(BlockPlace::AfterStructure);
  if (!spec.omitHeaderBlock) built.headerPos = chain.Append(HeaderBlock(spec.display), "the header block");
  chain.AppendExtras(BlockPlace::AfterHeader);
  if (!spec.omitFieldDefinitions) {
    built.fieldDefPos = chain.Append(detail::FieldDefinitionBlock(spec),
                                     "the definitions of " + std::to_string(spec.fields.size()) + " fields");
  }
  chain.AppendExtras(BlockPlace::AfterFieldDefinitions);
  if (!spec.omitFieldNames) {
    const std::vector<Block> nameBlocks = detail::FieldNameBlocks(spec);
    built.fieldNamePos = chain.Append(nameBlocks.front(), "the field-name block");
    for (size_t i = 1; i < nameBlocks.size(); ++i) {
      built.nameContinuationPos.push_back(chain.Append(nameBlocks[i], "field-name continuation block"));
    }
  }
  chain.AppendExtras(BlockPlace::AfterFieldNames);
  chain.AppendExtras(BlockPlace::BeforeRecords);
  for (size_t i = 0; i < spec.records.size(); ++i) {
    built.recordBlockPos.push_back(
        chain.Append(detail::RecordBlock(spec, spec.records[i]), "record " + std::to_string(i)));
    if (i == 0) chain.AppendExtras(BlockPlace::AfterFirstRecord);
  }
  // Without records there is no first record; the blocks still come after every other block.
  if (spec.records.empty()) chain.AppendExtras(BlockPlace::AfterFirstRecord);
  chain.AppendExtras(BlockPlace::AtEnd);
  if (spec.endWithZeroLengthBlock) detail::AppendZeroLengthHeader(built.bytes);
  return std::move(built);
}

std::vector<uint8_t> BuildDatabase(const DatabaseSpec &spec) { return Build(spec).bytes; }

void WriteDatabase(const DatabaseSpec &spec, const std::string &path) {
  const std::vector<uint8_t> bytes = BuildDatabase(spec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace qadb::builder
