// What a database says about its fields and its display: each field's type as the filter uses it
// and the database-wide display settings, read from the file's describing blocks (never from the
// records). Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/filter/byte_source.h"
#include "qaformat/field_definition.h"

namespace qadb::host {

// The filter's type codes (qaformat::FieldType).
enum class FieldType : uint8_t {
  kText = 1,
  kText2 = 2,
  kText3 = 3,
  kNumber = 4,
  kMoney = 5,
  kDate = 6,
  kTime = 7
};

struct FieldFormat {
  FieldType type = FieldType::kText;
  uint8_t decimals = 0;  // number fields: places shown; 127 = as stored
  bool grouped = false;  // number and money fields: integer digits grouped by three
  uint8_t align = 1;
  bool typed() const {
    return type == FieldType::kNumber || type == FieldType::kMoney || type == FieldType::kDate ||
           type == FieldType::kTime;
  }
  bool asStored() const { return decimals == qaformat::kDecimalsAsStored; }
};

struct DisplaySettings {
  uint8_t currencySymbol = '$';
  uint8_t currencyPosition = 1;  // 1 before the amount, 2 after, other: no symbol
  uint8_t currencySpace = 0;     // 1: a space between symbol and amount
  uint8_t moneyDecimals = 2;
  uint8_t decimalStyle = 1;  // 2: decimal comma
  uint8_t timeFormat = 0;    // 1: 12-hour, 3: 24-hour with '.', other: 24-hour with ':'
  uint8_t dateFormat = 9;
  bool decimalComma() const { return decimalStyle == 2; }
  bool symbolBefore() const { return currencyPosition == 1; }
  bool symbolAfter() const { return currencyPosition == 2; }
};

struct DatabaseSchema {
  bool newerLayout = false;
  uint32_t definitionBlock = 0;      // the field-definition block's first byte
  uint32_t definitionBlockNext = 0;  // where the block after it begins
  uint32_t definitionSize = 30;
  size_t fieldCount = 0;
  std::vector<FieldFormat> definitions;  // as the reader keeps them: at most one group
  DisplaySettings settings;

  // The format field k is read with.
  FieldFormat ForField(size_t k) const;
  // Where the class byte of kept definition k lies in the file.
  uint64_t ClassBytePosition(size_t k) const;
};

// Reads the describing blocks as the filter finds them; false, with *error, when a block the
// filter needs is missing.
bool ReadSchema(ByteSource &source, DatabaseSchema *schema, std::string *error);

// The definition decode: class byte and attribute byte to the field's format.
FieldFormat DecodeDefinition(uint8_t classByte, uint8_t attribute);

// The type in words: "text", "number(2, grouped)", "number(as stored)", "money(grouped)", "date".
std::string TypeWords(const FieldFormat &format);

}  // namespace qadb::host
