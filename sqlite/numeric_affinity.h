// A text as a column of numeric affinity (INTEGER, NUMERIC) stores it: an integer or a real
// where SQLite reads it as one, else the text. A virtual table's values get no affinity, so the
// extension applies it itself, through SQLite's own conversion (a statement on a private
// connection), which gives every number the value an insert would give it.
#pragma once

#include <string_view>

#include "sqlite/sqlite_api.h"

namespace qadb::sqlite {

class NumericAffinity {
 public:
  NumericAffinity() = default;
  ~NumericAffinity();
  NumericAffinity(const NumericAffinity &) = delete;
  NumericAffinity &operator=(const NumericAffinity &) = delete;

  // Sets the function result (or column value) to the text with numeric affinity applied.
  void Result(sqlite3_context *context, std::string_view text);

 private:
  bool Prepare();

  sqlite3 *db_ = nullptr;
  sqlite3_stmt *select_ = nullptr;  // SELECT ?1
};

}  // namespace qadb::sqlite
