// A typed field's stored text in its portable form: numbers and money as exact decimals (no
// grouping, '.' before the fraction, the digits as stored), dates as YYYY-MM-DD, times as HH:MM on
// the 24-hour clock. Text only: no binary floating point anywhere. Portable.
#pragma once

#include <string>
#include <string_view>

#include "host/database/database_schema.h"
#include "host/table/value_kind.h"

namespace qadb::host {

// Where a value that is not in its portable form is rewritten: a date or a time (and a short
// number) in the fixed bytes, so that the usual cells cost no string building; a long number in
// the string.
struct PortableScratch {
  char bytes[24];
  std::string longer;
};

// The portable form in *portable (the stored text itself when it is already in that form, else
// made in *scratch) and its kind in *kind; false, with nothing set, when the text is not what the
// type says. Text types always give false.
bool ToPortable(FieldType type, std::string_view stored, PortableScratch *scratch, std::string_view *portable,
                ValueKind *kind);

// ToPortable for one type, to look up once for a column: null for the text types.
using PortableConverter = bool (*)(std::string_view stored, PortableScratch *scratch,
                                   std::string_view *portable, ValueKind *kind);
PortableConverter ConverterFor(FieldType type);

// The number of significant digits of a portable number (leading zeros not counted).
size_t SignificantDigits(std::string_view number);

}  // namespace qadb::host
