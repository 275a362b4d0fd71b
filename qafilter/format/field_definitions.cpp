#include "format/field_definitions.h"

#include "format/block_chain.h"

namespace {

constexpr uint8_t kClassNumeric = 0x10;
constexpr uint8_t kClassText3 = 0x20;

void SetNumber(FieldDescriptor *field, uint8_t decimals, uint8_t grouped) {
  field->type = kNumber;
  field->align = 2;
  field->decimals = decimals;
  field->groupDigits = grouped;
}

void SetMoney(FieldDescriptor *field, uint8_t grouped) {
  field->type = kMoney;
  field->align = 2;
  field->groupDigits = grouped;
}

void DecodeNumericFamily(FieldDescriptor *field, uint8_t sub) {
  if (sub == 24) {
    field->type = kDate;
    field->align = 1;
  } else if ((sub & 25) == 25) {
    field->type = kTime;
    field->align = 1;
  } else if (sub < 15) {
    int places = sub - 5;
    if (places >= 8) {
      SetMoney(field, 0);
    } else if (sub == 4) {
      SetNumber(field, 0, 0);
    } else if (sub == 5) {
      SetNumber(field, 127, 0);
    } else {
      SetNumber(field, static_cast<uint8_t>(places), 0);  // subtypes 0 to 3 give 251 to 254
    }
  } else {
    int places = sub - 15;
    if (places < 8) {
      SetNumber(field, static_cast<uint8_t>(places), 1);
    } else {
      SetMoney(field, 1);
    }
  }
}

}  // namespace

void DecodeFieldDefinition(FieldDescriptor *field, uint8_t typeClass, uint8_t attribute) {
  uint8_t sub = attribute & 0x1F;
  uint8_t alignBits = attribute & 0x60;
  switch (typeClass & 0xF0) {
    case kClassNumeric:
      DecodeNumericFamily(field, sub);
      break;
    case kClassText3:
      field->type = kText3;
      field->align = 1;
      break;
    default:
      field->type = kText;
      field->align = 1;
      break;
  }
  if (alignBits != 0) field->align = static_cast<uint8_t>(alignBits >> 5);
}

void ReadFieldDefinitions(FilterInstance *instance) {
  FilterState &s = instance->state;
  BufferedStream *stream = s.stream;
  auto size = static_cast<uint32_t>(s.fieldDefSize);
  uint32_t start = s.fieldDefPos + 11;
  for (int k = 0; k < kMaxDescriptors; ++k, start += size) {
    // The first definition is always read; each further one only while it ends inside the block.
    if (k > 0 && start + 29 > s.blockEnd) break;
    FieldDescriptor *field = &s.fields[k];
    StreamSeek(stream, start + 2);
    uint16_t marker = StreamGetByte(stream);
    uint16_t typeClass = StreamGetByte(stream);
    uint16_t marker2 = StreamGetByte(stream);
    field->unnamed = marker == 64 && marker2 == 1 ? 1 : 0;
    StreamSeek(stream, start + 27);
    uint16_t attribute = StreamGetByte(stream);
    DecodeFieldDefinition(field, static_cast<uint8_t>(typeClass), static_cast<uint8_t>(attribute));
  }
}
