#include "host/writers/sql_dialect.h"

namespace qadb::host {

std::optional<SqlDialect> SqlDialectFromName(const std::string &name) {
  if (name == "sqlite") return SqlDialect::kSqlite;
  if (name == "postgresql") return SqlDialect::kPostgresql;
  if (name == "mysql") return SqlDialect::kMysql;
  return std::nullopt;
}

std::string SqlIdentifier(SqlDialect dialect, std::string_view name) {
  char quote = dialect == SqlDialect::kMysql ? '`' : '"';
  std::string quoted(1, quote);
  for (char c : name) {
    quoted += c;
    if (c == quote) quoted += quote;
  }
  quoted += quote;
  return quoted;
}

void AppendSqlString(SqlDialect dialect, std::string_view text, std::string &out) {
  out += '\'';
  for (char c : text) {
    if (c == '\'') {
      out += "''";
    } else if (dialect == SqlDialect::kMysql && c == '\\') {
      out += "\\\\";  // MySQL reads a backslash in a string as an escape
    } else if (dialect == SqlDialect::kMysql && c == '\0') {
      out += "\\0";
    } else {
      out += c;
    }
  }
  out += '\'';
}

const char *SqlColumnType(SqlDialect dialect, const Field &field, bool storedValues) {
  FieldType type = storedValues ? field.format.type : FieldType::kText;
  bool asText = storedValues && field.textValues && dialect != SqlDialect::kSqlite;
  if (asText) type = FieldType::kText;
  switch (dialect) {
    case SqlDialect::kSqlite:
      if (type == FieldType::kNumber && field.format.decimals == 0) return "INTEGER";
      if (type == FieldType::kNumber || type == FieldType::kMoney) return "NUMERIC";
      return "TEXT";
    case SqlDialect::kPostgresql:
      if (type == FieldType::kNumber || type == FieldType::kMoney) return "numeric";
      if (type == FieldType::kDate) return "date";
      if (type == FieldType::kTime) return "time";
      return "text";
    case SqlDialect::kMysql:
      if (type == FieldType::kNumber || type == FieldType::kMoney) return "DECIMAL(65,30)";
      if (type == FieldType::kDate) return "DATE";
      if (type == FieldType::kTime) return "TIME";
      return "LONGTEXT";
  }
  return "TEXT";
}

std::string CreateTableSql(SqlDialect dialect, const std::string &table, const TableLayout &layout) {
  std::string sql = "CREATE TABLE " + SqlIdentifier(dialect, table) + " (";
  for (size_t i = 0; i < layout.columns.size(); ++i) {
    if (i > 0) sql += ",";
    sql += "\n  " + SqlIdentifier(dialect, layout.columns[i]) + " " +
           SqlColumnType(dialect, layout.fields[i], layout.storedValues);
  }
  sql += "\n)";
  // Many text columns would pass InnoDB's row-size check only with their values kept off the row.
  if (dialect == SqlDialect::kMysql) sql += " ROW_FORMAT=DYNAMIC DEFAULT CHARSET=utf8mb4";
  sql += ";\n";
  return sql;
}

}  // namespace qadb::host
