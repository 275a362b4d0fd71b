#include "host/writers/sqlite_value.h"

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
