/*
 * Reads a database's field types and display settings by walking its block chain three times from
 * the start, for the structure, field-definition and header blocks in turn. The blocks may
 * therefore lie in any order in the file, but the searches may not be swapped: the structure block
 * gives the definition size that the second step needs. Bytes come through one shared window over
 * the source, and a missing block stops the reading with the schema only partly filled.
 */
#include "host/schema/database_schema.h"

#include "qaformat/field_definition.h"
#include "qaformat/layout.h"

namespace qadb::host {
namespace {

constexpr uint32_t kDefinitionGroup = qaformat::kMaxDefinitions;

// No real byte exceeds 255, so this value cannot be mistaken for data; it is why Byte returns 16
// bits.
constexpr uint16_t kEndOfData = 0xFFFF;

// Bytes of the source through a small window, with the end of data read as 0xFFFF as the
// filter's stream gives it.
class ByteWindow {
 public:
  explicit ByteWindow(ByteSource &source) : source_(source) {}
  uint16_t Byte(uint64_t position) {
    // A miss refills the window from the wanted position onwards, which suits forward reading; a
    // step back before start_ reads the source again.
    if (position < start_ || position >= start_ + size_) {
      start_ = position;
      size_ = source_.ReadAt(position, buffer_, sizeof buffer_);
      if (size_ == 0) return kEndOfData;
    }
    return buffer_[position - start_];
  }

 private:
  ByteSource &source_;
  uint8_t buffer_[4096];
  uint64_t start_ = 0;
  size_t size_ = 0;
};

enum class Step { kBlock, kEnd };

// The block chain walked as the filter walks it; a position that would not move forward ends it.
class ChainWalk {
 public:
  explicit ChainWalk(ByteWindow &bytes) : bytes_(bytes) {}
  void Restart() { next_ = qaformat::kFirstBlockPos; }
  Step Next() {
    start_ = next_;
    uint16_t classByte = bytes_.Byte(start_ + qaformat::kBlockClassPos);
    uint16_t length = static_cast<uint16_t>(bytes_.Byte(start_ + qaformat::kBlockLengthPos) +
                                            bytes_.Byte(start_ + qaformat::kBlockLengthPos + 1) * 256u);
    // The length counts as signed, so 32768 and above end the chain, as zero does. So does the end
    // of data: two bytes read as 0xFFFF add up to 0xFEFF in 16 bits, which is negative.
    if (static_cast<int16_t>(length) <= 0) return Step::kEnd;
    next_ = start_ + length;
    // Positions have 32 bits, so a sum that wraps round would lead back to earlier blocks and
    // could loop for ever.
    if (next_ <= start_) return Step::kEnd;
    // The end of the used bytes, not of the block: next_ comes from the full length, end_ from the
    // used length.
    end_ = start_ + bytes_.Byte(start_ + qaformat::kBlockUsedPos) +
           bytes_.Byte(start_ + qaformat::kBlockUsedPos + 1) * 256u;
    uint16_t kind = bytes_.Byte(start_ + qaformat::kBlockKindPos);
    // Class in the high byte, kind in the low: class 1 and kind 4 give 0x104.
    type_ = static_cast<uint16_t>(classByte * 256u + kind);
    return kind == kEndOfData ? Step::kEnd : Step::kBlock;
  }
  // Walks from the chain's start to the first block the test accepts.
  template <typename Test>
  bool Find(Test test) {
    // Starting over makes each search independent of the one before. After a match, start(), end()
    // and next() describe the found block until the next search.
    Restart();
    while (Next() == Step::kBlock) {
      if (test(type_ >> 8, type_ & 0xFF, type_)) return true;
    }
    return false;
  }
  uint32_t start() const { return start_; }
  uint32_t end() const { return end_; }
  uint32_t next() const { return next_; }

 private:
  ByteWindow &bytes_;
  uint32_t next_ = qaformat::kFirstBlockPos;
  uint32_t start_ = 0;
  uint32_t end_ = 0;
  uint16_t type_ = 0;
};

}  // namespace

// DecodeDefinition casts the decoder's type number straight to FieldType, so the two numberings
// must agree.
static_assert(static_cast<int>(FieldType::kNumber) == qaformat::kNumber &&
              static_cast<int>(FieldType::kTime) == qaformat::kTime &&
              static_cast<int>(FieldType::kText3) == qaformat::kSecondClassText);

FieldFormat DecodeDefinition(uint8_t classByte, uint8_t attribute) {
  qaformat::FieldDescription d = qaformat::DescribeField(classByte, attribute);
  FieldFormat f;
  f.type = static_cast<FieldType>(d.type);
  f.align = d.align;
  f.decimals = d.setsDecimals ? d.decimals : 0;
  f.grouped = d.setsGrouping && d.groupDigits != 0;
  return f;
}

// Fields past the first group reuse its definitions by place: if a group held 200, field 203 would
// take definition 3. A place with no kept definition reads as plain text.
FieldFormat DatabaseSchema::ForField(size_t k) const {
  size_t kept = k % kDefinitionGroup;
  return kept < definitions.size() ? definitions[kept] : FieldFormat{};
}

// Here k is not reduced to its group, so it must be the index of a kept definition.
uint64_t DatabaseSchema::ClassBytePosition(size_t k) const {
  return uint64_t{definitionBlock} + qaformat::kDefinitionsPos + k * definitionSize + qaformat::kTypeClassPos;
}

bool ReadSchema(ByteSource &source, DatabaseSchema *schema, std::string *error) {
  ByteWindow bytes(source);
  ChainWalk walk(bytes);
  *schema = DatabaseSchema{};
  if (!walk.Find([](unsigned, unsigned kind, unsigned) { return kind == qaformat::kStructureKind; })) {
    *error = "no structure block";
    return false;
  }
  schema->newerLayout = bytes.Byte(walk.start() + qaformat::kLayoutPos) == qaformat::kNewerLayoutVersion;
  schema->definitionSize =
      schema->newerLayout ? qaformat::kNewerDefinitionSize : qaformat::kOlderDefinitionSize;
  if (!walk.Find([](unsigned cls, unsigned kind, unsigned) {
        return kind == qaformat::kDefinitionKind && cls <= qaformat::kMaxDefinitionClass;
      })) {
    *error = "no field-definition block";
    return false;
  }
  // Saved now because the search for the header block moves the walk on.
  schema->definitionBlock = walk.start();
  schema->definitionBlockNext = walk.next();
  // Signed, since a used length shorter than the header gives a negative number, which ends as no
  // fields. With 30-byte definitions, 95 used bytes after the header make 3 fields.
  int32_t used =
      static_cast<int32_t>(walk.end() - walk.start()) - static_cast<int32_t>(qaformat::kBlockHeaderSize);
  int16_t count = static_cast<int16_t>(used / static_cast<int32_t>(schema->definitionSize));
  schema->fieldCount = count > 0 ? static_cast<size_t>(count) : 0;
  // The first definition is always kept; the next ones while they end inside the used length.
  for (uint32_t k = 0; k < kDefinitionGroup; ++k) {
    uint64_t d = uint64_t{walk.start()} + qaformat::kDefinitionsPos + uint64_t{k} * schema->definitionSize;
    // The limit is the used length, not the block's end. The number kept can differ from
    // fieldCount, which is not held to one group and may be 0 while the first definition is kept.
    if (k > 0 && d + qaformat::kDefinitionReadSpan > walk.end()) break;
    schema->definitions.push_back(
        DecodeDefinition(static_cast<uint8_t>(bytes.Byte(d + qaformat::kTypeClassPos)),
                         static_cast<uint8_t>(bytes.Byte(d + qaformat::kAttributePos))));
  }
  if (!walk.Find([](unsigned, unsigned, unsigned type) { return type == qaformat::kHeaderBlockType; })) {
    *error = "no header block";
    return false;
  }
  auto setting = [&](uint32_t position) { return static_cast<uint8_t>(bytes.Byte(walk.start() + position)); };
  DisplaySettings &s = schema->settings;
  s.currencySymbol = setting(qaformat::kCurrencySymbolPos);
  s.currencyPosition = setting(qaformat::kCurrencyPositionPos);
  s.currencySpace = setting(qaformat::kCurrencySpacePos);
  // Stored as the number of decimals plus one: a 3 means two places.
  s.moneyDecimals = static_cast<uint8_t>(setting(qaformat::kMoneyDecimalsPos) - 1);
  s.decimalStyle = setting(qaformat::kDecimalStylePos);
  s.timeFormat = setting(qaformat::kTimeFormatPos);
  s.dateFormat = setting(qaformat::kDateFormatPos);
  return true;
}

std::string TypeWords(const FieldFormat &f) {
  switch (f.type) {
    case FieldType::kText:
    case FieldType::kText2:
      return "text";
    case FieldType::kText3:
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
  // Reached when the type holds a number outside the enumeration, which the cast in
  // DecodeDefinition does not rule out.
  return "text";
}

}  // namespace qadb::host
