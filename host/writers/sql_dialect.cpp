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

namespace {

// The bytes as a hex literal, which no shell, client or server mode reads otherwise.
void AppendHexLiteral(std::string_view text, std::string &out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "X'";
  for (char c : text) {
    out += kHex[static_cast<unsigned char>(c) >> 4];
    out += kHex[static_cast<unsigned char>(c) & 15];
  }
  out += '\'';
}

}  // namespace

void AppendSqlString(SqlDialect dialect, std::string_view text, std::string &out) {
  if (dialect == SqlDialect::kSqlite &&
      text.find_first_of(std::string_view("\0\r", 2)) != std::string_view::npos) {
    // sqlite3 ends a statement's text at a NUL byte, and its shell drops a CR that ends a line
    // (CR LF inside a text); a blob literal cast to text keeps every byte.
    out += "CAST(";
    AppendHexLiteral(text, out);
    out += " AS TEXT)";
    return;
  }
  if (dialect == SqlDialect::kMysql &&
      text.find_first_of(std::string_view("\\\0\r", 3)) != std::string_view::npos) {
    // A backslash is an escape or a plain byte as the server's sql_mode says (NO_BACKSLASH_ESCAPES),
    // the client drops a CR that ends a line: a hex literal in the text's character set means the
    // same bytes on every server.
    out += "_utf8mb4 ";
    AppendHexLiteral(text, out);
    return;
  }
  out += '\'';
  for (char c : text) {
    if (c == '\'') {
      out += "''";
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
  // In SQLite too: a numeric affinity would turn a text kept as it is ("1e5", " 7") into a number.
  bool asText = storedValues && field.textValues;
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
