// A field's type as the filter uses it, and the database's display settings.
// Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <cstdint>

#include "qaformat/display.h"
#include "qaformat/field_definition.h"

namespace qadb::host {

// The filter's type codes.
using FieldType = qaformat::FieldType;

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
using DisplaySettings = qaformat::DisplaySettings;

}  // namespace qadb::host
