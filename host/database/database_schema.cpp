/*
 * Reads a database's field formats and display settings from three blocks of its chain, and puts a
 * format into words. ReadSchema finds the structure block, then the field-definition block, then
 * the header block, and fills the schema as it goes. Each definition passes through
 * DecodeDefinition, and ForField later picks the format for a field from those kept. The structure
 * block must be read first, because its layout byte decides how large a definition is.
 */
#include "host/database/database_schema.h"

#include "host/database/chain_walk.h"
#include "qaformat/field_definition.h"
#include "qaformat/layout.h"

namespace qadb::host {
namespace {

// Both the most definitions ReadSchema keeps and the modulus in ForField; the two must stay equal
// for the wrapped index to meet the right definition.
constexpr uint32_t kDefinitionGroup = qaformat::kMaxDefinitions;

// The describing blocks lie near the chain's start: a small window reads them.
constexpr size_t kSchemaWindow = 4096;

}  // namespace

// DecodeDefinition casts the qaformat type number straight to FieldType, so the numbering of the
// two must agree.
static_assert(static_cast<int>(FieldType::kNumber) == qaformat::kNumber &&
              static_cast<int>(FieldType::kTime) == qaformat::kTime &&
              static_cast<int>(FieldType::kSecondClassText) == qaformat::kSecondClassText);

FieldFormat DecodeDefinition(uint8_t classByte, uint8_t attribute) {
  qaformat::FieldDescription d = qaformat::DescribeField(classByte, attribute);
  FieldFormat f;
  f.type = static_cast<FieldType>(d.type);
  f.align = d.align;
  f.decimals = d.setsDecimals ? d.decimals : 0;
  f.grouped = d.setsGrouping && d.groupDigits != 0;
  return f;
}

FieldFormat DatabaseSchema::ForField(size_t k) const {
  // Fields past one group reuse its definitions from the start: field kDefinitionGroup + 1 gets
  // definition 1. An index with no kept definition gets the default format.
  size_t kept = k % kDefinitionGroup;
  return kept < definitions.size() ? definitions[kept] : FieldFormat{};
}

uint64_t DatabaseSchema::ClassBytePosition(size_t k) const {
  // Unlike ForField this does not wrap k, so k must be the index of a kept definition. The sum is
  // 64-bit, so it cannot wrap at 4 GiB.
  return uint64_t{definitionBlock} + qaformat::kDefinitionsPos + k * definitionSize + qaformat::kTypeClassPos;
}

bool ReadSchema(ByteSource &source, DatabaseSchema *schema, Error *error) {
  ByteWindow bytes(source, kSchemaWindow);
  ChainWalk walk(bytes);
  const BlockHeader &found = walk.header();  // the block the last Find found
  *schema = DatabaseSchema{};
  // Every Find restarts at the chain's first block, so the three blocks may lie in any order. It
  // also overwrites found, so what is needed of a block is taken before the next Find.
  if (!walk.Find([](const BlockHeader &h) { return h.kind == qaformat::kStructureKind; })) {
    *error = MakeError(ErrorKind::kNotADatabase, "no structure block");
    return false;
  }
  schema->newerLayout = bytes.Byte(found.start + qaformat::kLayoutPos) == qaformat::kNewerLayoutVersion;
  schema->definitionSize =
      schema->newerLayout ? qaformat::kNewerDefinitionSize : qaformat::kOlderDefinitionSize;
  if (!walk.Find([](const BlockHeader &h) {
        return h.kind == qaformat::kDefinitionKind && h.blockClass <= qaformat::kMaxDefinitionClass;
      })) {
    *error = MakeError(ErrorKind::kNotADatabase, "no field-definition block");
    return false;
  }
  schema->definitionBlock = found.start;
  schema->definitionBlockNext = found.next;
  // Signed, so that a used length shorter than the block header gives a count of 0 rather than a
  // huge one. The division drops a partial definition: 95 bytes at 30 each make 3 fields.
  int32_t used =
      static_cast<int32_t>(found.end - found.start) - static_cast<int32_t>(qaformat::kBlockHeaderSize);
  int16_t count = static_cast<int16_t>(used / static_cast<int32_t>(schema->definitionSize));
  schema->fieldCount = count > 0 ? static_cast<size_t>(count) : 0;
  // The first definition is always kept; the next ones while they end inside the used length.
  for (uint32_t k = 0; k < kDefinitionGroup; ++k) {
    uint64_t d = uint64_t{found.start} + qaformat::kDefinitionsPos + uint64_t{k} * schema->definitionSize;
    // Only the bytes the decode reads must fit, not the whole definition, so the number kept can
    // differ from fieldCount.
    if (k > 0 && d + qaformat::kDefinitionReadSpan > found.end) break;
    schema->definitions.push_back(
        DecodeDefinition(static_cast<uint8_t>(bytes.Byte(d + qaformat::kTypeClassPos)),
                         static_cast<uint8_t>(bytes.Byte(d + qaformat::kAttributePos))));
  }
  if (!walk.Find([](const BlockHeader &h) { return h.type() == qaformat::kHeaderBlockType; })) {
    *error = MakeError(ErrorKind::kNotADatabase, "no header block");
    return false;
  }
  // Positions count from the header block's start. One past the end of the data yields the low
  // byte of kByteAtEndOfData, not an error.
  auto setting = [&](uint32_t position) { return static_cast<uint8_t>(bytes.Byte(found.start + position)); };
  DisplaySettings &s = schema->settings;
  s.currencySymbol = setting(qaformat::kCurrencySymbolPos);
  s.currencyPosition = setting(qaformat::kCurrencyPositionPos);
  s.currencySpace = setting(qaformat::kCurrencySpacePos);
  s.moneyDecimals = qaformat::MoneyDecimalsFromStored(setting(qaformat::kMoneyDecimalsPos));
  s.decimalStyle = setting(qaformat::kDecimalStylePos);
  s.timeFormat = setting(qaformat::kTimeFormatPos);
  s.dateFormat = setting(qaformat::kDateFormatPos);
  return true;
}

std::string TypeWords(const FieldFormat &f) {
  switch (f.type) {
    case FieldType::kText:
    case FieldType::kTextReserved:
      return "text";
    case FieldType::kSecondClassText:
      return "text3";
    case FieldType::kNumber: {
      std::string places = f.asStored() ? "as stored" : std::to_string(f.decimals);
      return "number(" + places + (f.grouped ? ", grouped)" : ")");
    }
    case FieldType::kMoney:
      return f.grouped ? "money(grouped)" : "money";
    case FieldType::kDate:
      return "date";
    case FieldType::kTime:
      return "time";
  }
  // Reached for a type number that matches no enumerator, which the cast in DecodeDefinition does
  // not rule out.
  return "text";
}

}  // namespace qadb::host
