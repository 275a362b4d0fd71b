// A field's type as the filter uses it, and the database's display settings.
// Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <cstdint>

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

// The database-wide display settings.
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

}  // namespace qadb::host
