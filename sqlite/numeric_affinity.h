// Texts as a column of numeric affinity (INTEGER, NUMERIC) stores them: an integer or a real
// where SQLite reads the text as one, else the text. A virtual table's values get no affinity, so
// the extension applies it itself, through SQLite's own conversion (a statement on a private
// connection, a batch of values a step), which gives every number the value an insert would.
#pragma once

#include <string_view>
#include <vector>

#include "sqlite/sqlite_api.h"

namespace qadb::sqlite {

class NumericAffinity {
 public:
  // What a text becomes: SQLITE_INTEGER, SQLITE_FLOAT, or SQLITE_TEXT (it stays the text).
  struct Number {
    int type = SQLITE_TEXT;
    sqlite3_int64 integer = 0;
    double real = 0;
  };
  // Texts converted in one step at most.
  static constexpr int kBatch = 256;

  NumericAffinity() = default;
  ~NumericAffinity();
  NumericAffinity(const NumericAffinity &) = delete;
  NumericAffinity &operator=(const NumericAffinity &) = delete;

  // The numbers of the texts (a null data pointer: no value, left as SQLITE_TEXT); false when
  // SQLite could not be asked (no memory).
  bool Convert(const std::vector<std::string_view> &texts, std::vector<Number> *numbers);
  // Sets the column value: the number, or the text where it is none.
  static void Result(sqlite3_context *context, const Number &number, std::string_view text);

 private:
  bool Prepare();

  sqlite3 *db_ = nullptr;
  sqlite3_stmt *select_ = nullptr;  // SELECT ?1, ..., ?kBatch
};

}  // namespace qadb::sqlite
