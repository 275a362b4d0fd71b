// How a cell goes into SQLite: what the SQLite export binds and what the SQLite extension hands
// back for a column, so that both give a cell the same value. Portable: no SQLite calls.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/table/table.h"

namespace qadb::host {

struct SqliteValue {
  enum class Type { kNull, kInteger, kText };
  Type type = Type::kNull;
  int64_t integer = 0;  // for kInteger
};

// Null for a null cell; an integer for a stored integer that fits 64 bits; else the cell's text,
// which a column of numeric affinity (INTEGER, NUMERIC) turns into a number where it is one.
SqliteValue SqliteValueOf(const Cell &cell);

// Whether SQLite gives a column of this declared type (SqlColumnType's) numeric affinity.
inline bool HasNumericAffinity(std::string_view declaredType) {
  return declaredType == "INTEGER" || declaredType == "NUMERIC";
}

}  // namespace qadb::host
