#include "host/writers/sqlite_value.h"

#include <limits>

namespace qadb::host {
namespace {

// An integer's digits as a 64-bit value, with no floating point; false when it does not fit.
bool ToInt64(std::string_view text, int64_t *value) {
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 19) return false;
  uint64_t v = 0;
  for (char c : text) v = v * 10 + static_cast<uint64_t>(c - '0');
  uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (v > limit) return false;
  *value = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

}  // namespace

bool SqliteDecimalAsDouble(std::string_view text, double *value) {
  // Only where long double has the 64-bit significand SQLite's build on this machine uses.
  if constexpr (std::numeric_limits<long double>::digits != 64) return false;
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  const char *c = text.data();
  const char *end = c + text.size();
  while (c < end && *c == '0') ++c;  // not significant
  int64_t digits = 0;
  int significant = 0;
  for (; c < end && *c >= '0' && *c <= '9'; ++c) {
    if (++significant > 18) return false;
    digits = digits * 10 + (*c - '0');
  }
  if (c == text.data() || c == end || *c != '.' || ++c == end) return false;
  const char *fraction = c;
  if (significant == 0) {
    while (c < end && *c == '0') ++c;
  }
  significant += static_cast<int>(end - c);
  if (significant > 18) return false;
  for (; c < end; ++c) {
    if (*c < '0' || *c > '9') return false;
    digits = digits * 10 + (*c - '0');
  }
  int exponent = -static_cast<int>(end - fraction);  // of ten
  // As SQLite does: the trailing zeros of the fraction go first.
  while (exponent < 0 && digits != 0 && digits % 10 == 0) {
    digits /= 10;
    ++exponent;
  }
  if (negative) digits = -digits;
  if (digits == 0) {
    *value = negative ? -0.0 : 0.0;
  } else if (exponent == 0) {
    *value = static_cast<double>(digits);
  } else {
    long double scale = 1.0L;
    for (int e = exponent; e < 0; ++e) scale *= 10.0L;
    *value = static_cast<double>(static_cast<long double>(digits) / scale);
  }
  return true;
}

SqliteValue SqliteValueOf(const Cell &cell) {
  SqliteValue value;
  if (cell.null) return value;
  if (cell.kind == ValueKind::kInteger && ToInt64(cell.text(), &value.integer)) {
    value.type = SqliteValue::Type::kInteger;
  } else {
    value.type = SqliteValue::Type::kText;
  }
  return value;
}

}  // namespace qadb::host
