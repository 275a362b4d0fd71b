// A typed field's stored text in its portable form: numbers and money as exact decimals (no
// grouping, '.' before the fraction, the digits as stored), dates as YYYY-MM-DD, times as HH:MM on
// the 24-hour clock. Text only: no binary floating point anywhere. Portable.
#pragma once

#include <string>
#include <string_view>

#include "host/schema/database_schema.h"
#include "host/values/value_kind.h"

namespace qadb::host {

// Writes the portable form into *out and its kind into *kind; false (and nothing written) when
// the text is not what the type says. Text types always give false.
bool ToPortable(FieldType type, std::string_view stored, std::string *out, ValueKind *kind);

// The number of significant digits of a portable number (leading zeros not counted).
size_t SignificantDigits(std::string_view number);

}  // namespace qadb::host
