// What the three SQL dialects qadb writes differ in: quoting identifiers and strings, the column
// types a field gets, the statements around the rows. Portable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/writers/table_writer.h"

namespace qadb::host {

enum class SqlDialect { kSqlite, kPostgresql, kMysql };

// What loading the output does where its table exists: fail (before any row), drop it and make it
// anew, or add the rows to it (a table of the same columns).
enum class IfExists { kFail, kReplace, kAppend };

// "fail", "replace", "append"; nullopt for anything else.
std::optional<IfExists> IfExistsFromName(const std::string &name);

// "sqlite", "postgresql", "mysql"; nullopt for anything else.
std::optional<SqlDialect> SqlDialectFromName(const std::string &name);

// PostgreSQL's texts cannot hold a NUL byte at all: U+FFFD, the replacement character, stands in.
inline constexpr const char *kPostgresqlNulStandIn = "\xEF\xBF\xBD";

// The name quoted so that the dialect reads it back as exactly the name.
std::string SqlIdentifier(SqlDialect dialect, std::string_view name);
// The text as a string literal of the dialect (for SQLite, a text with a NUL byte as a blob
// literal cast to text, since sqlite3 ends a statement at a NUL).
void AppendSqlString(SqlDialect dialect, std::string_view text, std::string &out);
// Whether the text's string literal is the text itself between single quotes (most texts: no
// quote, nor a byte the dialect writes otherwise), found in one pass.
bool SqlStringIsPlain(SqlDialect dialect, std::string_view text);
// MySQL's widest DECIMAL: 65 digits, 30 of them after the point.
inline constexpr size_t kMysqlDecimalDigits = 65;
inline constexpr size_t kMysqlDecimalScale = 30;

// The column type of a field; display text and values kept as text are text columns in every
// dialect, so that a value kept as text reads back as that text. Where the field's extent is
// known (a first reading of the values), the servers' types are made to fit them: a whole-number
// field whose values fit 64 bits is BIGINT (PostgreSQL bigint), MySQL's DECIMAL(p,s) has the
// field's decimals and the widest value's digits; else PostgreSQL numeric, MySQL DECIMAL(65,30).
// settings: the money decimals (null: none known).
std::string SqlColumnType(SqlDialect dialect, const Field &field, bool storedValues,
                          const DisplaySettings *settings = nullptr);
// Every column's type as CREATE TABLE declares it: SqlColumnType, and for MySQL a text column
// whose longest value is known VARCHAR(n), the shortest first while the row stays within what
// MySQL and InnoDB take, the others LONGTEXT.
std::vector<std::string> SqlColumnTypes(SqlDialect dialect, const TableLayout &layout);
// The column names as the dialect can take them: control characters become '_' (a server refuses
// them at the end of a name, a client turns a CR into LF); PostgreSQL keeps 63 bytes of a name and
// MySQL 64 characters without trailing spaces, so longer names are cut (and trailing spaces
// dropped for MySQL), then made unique again, for MySQL as it compares names (letter case ignored
// beyond ASCII too). The SQLite file and the sqlite dialect get the same names.
std::vector<std::string> SqlColumnNames(SqlDialect dialect, const std::vector<std::string> &columns);
// The table's name as the dialect takes it, as for the columns (without the cut names' room).
std::string SqlTableName(SqlDialect dialect, const std::string &table);
// CREATE TABLE with one typed column per field, ending with ";\n" (CREATE TABLE IF NOT EXISTS
// when ifNotExists).
std::string CreateTableSql(SqlDialect dialect, const std::string &table, const TableLayout &layout,
                           bool ifNotExists = false);

}  // namespace qadb::host
