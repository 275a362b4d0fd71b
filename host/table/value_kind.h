// What a cell's text holds. Display text and text fields are kText; a stored value of a typed
// field is one of the others once it has been checked to be what its type says.
#pragma once

#include <cstdint>

namespace qadb::host {

enum class ValueKind : uint8_t {
  kText,
  kInteger,  // optional '-', digits without leading zeros
  kDecimal,  // an integer part as above, '.', at least one fraction digit
  kDate,     // YYYY-MM-DD
  kTime,     // HH:MM or HH:MM:SS, 24-hour
};

inline bool IsNumber(ValueKind kind) { return kind == ValueKind::kInteger || kind == ValueKind::kDecimal; }

}  // namespace qadb::host
