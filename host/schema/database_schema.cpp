#include "host/schema/database_schema.h"

#include "host/schema/format_facts.h"

namespace qadb::host {
namespace {

constexpr uint16_t kEndOfData = 0xFFFF;

// Bytes of the source through a small window, with the end of data read as 0xFFFF as the
// filter's stream gives it.
class ByteWindow {
 public:
  explicit ByteWindow(ByteSource &source) : source_(source) {}
  uint16_t Byte(uint64_t position) {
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
  void Restart() { next_ = format::kChainStart; }
  Step Next() {
    start_ = next_;
    uint16_t classByte = bytes_.Byte(start_ + format::kHeaderClass);
    uint16_t length = static_cast<uint16_t>(bytes_.Byte(start_ + format::kHeaderLength) +
                                            bytes_.Byte(start_ + format::kHeaderLength + 1) * 256u);
    if (static_cast<int16_t>(length) <= 0) return Step::kEnd;
    next_ = start_ + length;
    if (next_ <= start_) return Step::kEnd;
    end_ = start_ + bytes_.Byte(start_ + format::kHeaderUsedLength) +
           bytes_.Byte(start_ + format::kHeaderUsedLength + 1) * 256u;
    uint16_t kind = bytes_.Byte(start_ + format::kHeaderKind);
    type_ = static_cast<uint16_t>(classByte * 256u + kind);
    return kind == kEndOfData ? Step::kEnd : Step::kBlock;
  }
  // Walks from the chain's start to the first block the test accepts.
  template <typename Test>
  bool Find(Test test) {
    Restart();
    while (Next() == Step::kBlock) {
      if (test(type_ >> 8, type_ & 0xFF, type_)) return true;
    }
    return false;
  }
  uint32_t start() const { return start_; }
  uint32_t end() const { return end_; }

 private:
  ByteWindow &bytes_;
  uint32_t next_ = format::kChainStart;
  uint32_t start_ = 0;
  uint32_t end_ = 0;
  uint16_t type_ = 0;
};

}  // namespace

FieldFormat DecodeDefinition(uint8_t classByte, uint8_t attribute) {
  FieldFormat f;
  uint8_t sub = attribute & format::kSubtypeMask;
  uint8_t cls = classByte & format::kClassMask;
  if (cls == format::kClassNumeric) {
    f.align = 2;
    if (sub == 24) {
      f.type = FieldType::kDate;
      f.align = 1;
    } else if ((sub & 25) == 25) {
      f.type = FieldType::kTime;
      f.align = 1;
    } else if (sub < 15) {
      f.type = sub >= 13 ? FieldType::kMoney : FieldType::kNumber;
      if (f.type == FieldType::kNumber)
        f.decimals = sub == 4 ? 0 : sub == 5 ? format::kDecimalsAsStored : static_cast<uint8_t>(sub - 5);
    } else {
      f.type = sub - 15 < 8 ? FieldType::kNumber : FieldType::kMoney;
      if (f.type == FieldType::kNumber) f.decimals = static_cast<uint8_t>(sub - 15);
      f.grouped = true;
    }
  } else {
    f.type = cls == format::kClassText3 ? FieldType::kText3 : FieldType::kText;
  }
  switch (attribute & format::kAlignMask) {
    case 0x20: f.align = 1; break;
    case 0x40: f.align = 2; break;
    case 0x60: f.align = 3; break;
    default: break;
  }
  return f;
}

FieldFormat DatabaseSchema::ForField(size_t k) const {
  size_t kept = k % format::kDefinitionGroup;
  return kept < definitions.size() ? definitions[kept] : FieldFormat{};
}

uint64_t DatabaseSchema::ClassBytePosition(size_t k) const {
  return uint64_t{definitionBlock} + format::kBlockData + k * definitionSize + format::kDefinitionClass;
}

bool ReadSchema(ByteSource &source, DatabaseSchema *schema, std::string *error) {
  ByteWindow bytes(source);
  ChainWalk walk(bytes);
  *schema = DatabaseSchema{};
  if (!walk.Find([](unsigned, unsigned kind, unsigned) { return kind == format::kKindStructure; })) {
    *error = "no structure block";
    return false;
  }
  schema->newerLayout = bytes.Byte(walk.start() + format::kStructureLayout) == format::kLayoutNewer;
  schema->definitionSize = schema->newerLayout ? format::kDefinitionSizeNewer : format::kDefinitionSizeOlder;
  if (!walk.Find([](unsigned cls, unsigned kind, unsigned) {
        return kind == format::kKindFieldDefinitions && cls <= format::kMaxFieldDefinitionClass;
      })) {
    *error = "no field-definition block";
    return false;
  }
  schema->definitionBlock = walk.start();
  int32_t used = static_cast<int32_t>(walk.end() - walk.start()) - static_cast<int32_t>(format::kBlockData);
  int16_t count = static_cast<int16_t>(used / static_cast<int32_t>(schema->definitionSize));
  schema->fieldCount = count > 0 ? static_cast<size_t>(count) : 0;
  // The first definition is always kept; the next ones while they end inside the used length.
  for (uint32_t k = 0; k < format::kDefinitionGroup; ++k) {
    uint64_t d = uint64_t{walk.start()} + format::kBlockData + uint64_t{k} * schema->definitionSize;
    if (k > 0 && d + format::kDefinitionLastByte > walk.end()) break;
    schema->definitions.push_back(DecodeDefinition(static_cast<uint8_t>(bytes.Byte(d + format::kDefinitionClass)),
                                                   static_cast<uint8_t>(bytes.Byte(d + format::kDefinitionAttribute))));
  }
  if (!walk.Find([](unsigned, unsigned, unsigned type) { return type == format::kTypeHeader; })) {
    *error = "no header block";
    return false;
  }
  auto setting = [&](uint32_t position) { return static_cast<uint8_t>(bytes.Byte(walk.start() + position)); };
  DisplaySettings &s = schema->settings;
  s.currencySymbol = setting(format::kCurrencySymbol);
  s.currencyPosition = setting(format::kCurrencyPosition);
  s.currencySpace = setting(format::kCurrencySpace);
  s.moneyDecimals = static_cast<uint8_t>(setting(format::kMoneyDecimals) - 1);
  s.decimalStyle = setting(format::kDecimalStyle);
  s.timeFormat = setting(format::kTimeFormat);
  s.dateFormat = setting(format::kDateFormat);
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
  return "text";
}

}  // namespace qadb::host
