#include "host/writers/sql_dialect.h"

#include "host/writers/column_names.h"
#include "host/writers/utf8_cut.h"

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
  if (dialect == SqlDialect::kSqlite &&
      text.find_first_of(std::string_view("\0\r", 2)) != std::string_view::npos) {
    // sqlite3 ends a statement's text at a NUL byte, and its shell drops a CR that ends a line
    // (CR LF inside a text); a blob literal cast to text keeps every byte.
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "CAST(X'";
    for (char c : text) {
      out += kHex[static_cast<unsigned char>(c) >> 4];
      out += kHex[static_cast<unsigned char>(c) & 15];
    }
    out += "' AS TEXT)";
    return;
  }
  out += '\'';
  for (char c : text) {
    if (c == '\'') {
      out += "''";
    } else if (dialect == SqlDialect::kMysql && c == '\\') {
      out += "\\\\";  // MySQL reads a backslash in a string as an escape
    } else if (dialect == SqlDialect::kMysql && c == '\0') {
      out += "\\0";
    } else if (dialect == SqlDialect::kMysql && c == '\r') {
      out += "\\r";  // the mysql client drops a CR that ends a line
    } else if (dialect == SqlDialect::kPostgresql && c == '\0') {
      out += kPostgresqlNulStandIn;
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

std::vector<std::string> SqlColumnNames(SqlDialect dialect, const std::vector<std::string> &columns) {
  if (dialect == SqlDialect::kSqlite) return columns;
  // Room for the "_N" that makes a cut name unique again.
  constexpr size_t kRoom = 6;
  bool changed = false;
  std::vector<std::string> names;
  for (const std::string &column : columns) {
    std::string name = column;
    if (dialect == SqlDialect::kMysql) {
      while (!name.empty() && name.back() == ' ') name.pop_back();
      if (Utf8PrefixBytes(name.data(), name.size(), 64) < name.size())
        name.resize(Utf8PrefixBytes(name.data(), name.size(), 64 - kRoom));
    } else if (name.size() > 63) {
      name.resize(Utf8CutBytes(name.data(), name.size(), 63 - kRoom));
    }
    changed = changed || name != column;
    names.push_back(std::move(name));
  }
  return changed ? MakeColumnNames(names) : names;
}

std::string CreateTableSql(SqlDialect dialect, const std::string &table, const TableLayout &layout) {
  std::string sql = "CREATE TABLE " + SqlIdentifier(dialect, table) + " (";
  std::vector<std::string> columns = SqlColumnNames(dialect, layout.columns);
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ",";
    sql += "\n  " + SqlIdentifier(dialect, columns[i]) + " " +
           SqlColumnType(dialect, layout.fields[i], layout.storedValues);
  }
  sql += "\n)";
  // Many text columns would pass InnoDB's row-size check only with their values kept off the row.
  if (dialect == SqlDialect::kMysql) sql += " ROW_FORMAT=DYNAMIC DEFAULT CHARSET=utf8mb4";
  sql += ";\n";
  return sql;
}

}  // namespace qadb::host
