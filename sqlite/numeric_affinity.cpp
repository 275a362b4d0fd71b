#include "sqlite/numeric_affinity.h"

#include <cmath>
#include <cstdint>

namespace qadb::sqlite {

NumericAffinity::~NumericAffinity() {
  sqlite3_finalize(select_);
  sqlite3_close(db_);
}

bool NumericAffinity::Prepare() {
  if (select_ != nullptr) return true;
  // Its own connection, used by one cursor at a time: no mutex around every step.
  if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    return false;
  return sqlite3_prepare_v2(db_, "SELECT ?1", -1, &select_, nullptr) == SQLITE_OK;
}

void NumericAffinity::Result(sqlite3_context *context, std::string_view text) {
  if (!Prepare()) {
    sqlite3_result_error_nomem(context);
    return;
  }
  sqlite3_bind_text(select_, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  if (sqlite3_step(select_) != SQLITE_ROW) {
    sqlite3_reset(select_);
    sqlite3_result_error_nomem(context);
    return;
  }
  sqlite3_value *value = sqlite3_column_value(select_, 0);
  switch (sqlite3_value_numeric_type(value)) {
    case SQLITE_INTEGER:
      sqlite3_result_int64(context, sqlite3_value_int64(value));
      break;
    case SQLITE_FLOAT: {
      // A column's affinity goes one step further than the conversion: a real that is a whole
      // number (strictly inside the 64-bit range) is stored as that integer ("12.00" is 12).
      double real = sqlite3_value_double(value);
      constexpr double kTwoTo63 = 9223372036854775808.0;
      if (real > -kTwoTo63 && real < kTwoTo63 && real == std::trunc(real)) {
        sqlite3_result_int64(context, static_cast<sqlite3_int64>(real));
      } else {
        sqlite3_result_double(context, real);
      }
      break;
    }
    default:
      sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      break;
  }
  sqlite3_reset(select_);
}

}  // namespace qadb::sqlite
