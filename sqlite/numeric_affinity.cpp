/*
 * Turns batches of texts into numbers by binding them to a statement that selects its own
 * parameters and asking SQLite for each result's numeric type. Convert prepares the connection and
 * statement on first use and keeps them for later calls; Result then hands one converted entry to
 * a query.
 */
#include "sqlite/numeric_affinity.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace qadb::sqlite {

// The statement goes first, since sqlite3_close refuses a connection that still has one; both
// calls accept null if nothing was prepared.
NumericAffinity::~NumericAffinity() {
  sqlite3_finalize(select_);
  sqlite3_close(db_);
}

bool NumericAffinity::Prepare() {
  if (select_ != nullptr) return true;
  // Its own connection, used by one cursor at a time: no mutex around every step.
  if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    return false;
  std::string sql = "SELECT ?1";
  for (int i = 2; i <= kBatch; ++i) sql += ", ?" + std::to_string(i);
  return sqlite3_prepare_v2(db_, sql.c_str(), -1, &select_, nullptr) == SQLITE_OK;
}

bool NumericAffinity::Convert(const std::vector<std::string_view> &texts, std::vector<Number> *numbers) {
  numbers->assign(texts.size(), Number{});
  if (!Prepare()) return false;
  for (size_t first = 0; first < texts.size(); first += kBatch) {
    // 600 texts take three steps, of 256, 256 and 88.
    size_t count = std::min<size_t>(kBatch, texts.size() - first);
    // A reset keeps the old bindings, so without this a skipped or unused parameter would still
    // hold a text of the previous batch.
    sqlite3_clear_bindings(select_);
    for (size_t i = 0; i < count; ++i) {
      std::string_view text = texts[first + i];
      // SQLITE_STATIC makes no copy, so the caller's texts must stay in place until the step is
      // read.
      if (text.data() != nullptr)
        sqlite3_bind_text(select_, static_cast<int>(i + 1), text.data(), static_cast<int>(text.size()),
                          SQLITE_STATIC);
    }
    if (sqlite3_step(select_) != SQLITE_ROW) {
      sqlite3_reset(select_);
      return false;
    }
    for (size_t i = 0; i < count; ++i) {
      if (texts[first + i].data() == nullptr) continue;
      sqlite3_value *value = sqlite3_column_value(select_, static_cast<int>(i));
      Number &number = (*numbers)[first + i];
      number.type = sqlite3_value_numeric_type(value);
      if (number.type == SQLITE_INTEGER) {
        number.integer = sqlite3_value_int64(value);
      } else if (number.type == SQLITE_FLOAT) {
        // A column's affinity goes one step further than the conversion: a real that is a whole
        // number strictly inside the 64-bit range is stored as that integer ("12.00" is 12).
        double real = sqlite3_value_double(value);
        // Exactly representable as a double, unlike the largest 64-bit integer, so the strict
        // comparisons keep the cast in range. "12.50" fails the trunc test and stays the real
        // 12.5.
        constexpr double kTwoTo63 = 9223372036854775808.0;
        if (real > -kTwoTo63 && real < kTwoTo63 && real == std::trunc(real)) {
          number.type = SQLITE_INTEGER;
          number.integer = static_cast<sqlite3_int64>(real);
        } else {
          number.real = real;
        }
      } else {
        number.type = SQLITE_TEXT;
      }
    }
    // Parameters cannot be bound again until the statement is reset.
    sqlite3_reset(select_);
  }
  return true;
}

void NumericAffinity::Result(sqlite3_context *context, const Number &number, std::string_view text) {
  switch (number.type) {
    case SQLITE_INTEGER:
      sqlite3_result_int64(context, number.integer);
      break;
    case SQLITE_FLOAT:
      sqlite3_result_double(context, number.real);
      break;
    default:
      sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      break;
  }
}

}  // namespace qadb::sqlite
