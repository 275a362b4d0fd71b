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

// A decimal's text ("-?[0-9]+\.[0-9]+") as the double SQLite's own conversion of the text makes
// of it in a column of numeric affinity, where that is sure: at most 18 significant digits, so
// that SQLite keeps every digit, and its arithmetic (the digits as an integer over a power of ten,
// in long double, then rounded to double) done the same way. false where the text must be bound
// as text for SQLite to decide.
bool SqliteDecimalAsDouble(std::string_view text, double *value);
// Whether the SQLite of this version number (sqlite3_libversion_number) converts a text that way:
// the versions it was checked against, 3.40 to 3.42 (3.43 changed the conversion). Others take
// the text.
inline bool SqliteConvertsDecimalsAsChecked(int versionNumber) {
  return versionNumber >= 3'040'000 && versionNumber < 3'043'000;
}

// Whether SQLite gives a column of this declared type (SqlColumnType's) numeric affinity.
inline bool HasNumericAffinity(std::string_view declaredType) {
  return declaredType == "INTEGER" || declaredType == "NUMERIC";
}

}  // namespace qadb::host
