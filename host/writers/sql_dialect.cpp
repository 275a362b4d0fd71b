#include "host/writers/sql_dialect.h"

#include <algorithm>
#include <cstring>

#include "host/writers/byte_pieces.h"
#include "host/writers/column_names.h"
#include "host/writers/sql_names.h"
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

// The first c at or after at, or end.
const char *Find(const char *at, const char *end, char c) {
  const void *found = at < end ? std::memchr(at, c, static_cast<size_t>(end - at)) : nullptr;
  return found != nullptr ? static_cast<const char *>(found) : end;
}

bool Holds(std::string_view text, char c) {
  return Find(text.data(), text.data() + text.size(), c) != text.end();
}

// The text with each quote doubled and, where asked, each NUL as PostgreSQL's stand-in: the runs
// between those bytes are appended whole, each byte searched once.
void AppendQuotedRuns(std::string_view text, bool nulStandIn, std::string &out) {
  const char *at = text.data();
  const char *end = at + text.size();
  const char *quote = Find(at, end, '\'');
  const char *nul = nulStandIn ? Find(at, end, '\0') : end;
  for (;;) {
    const char *stop = quote < nul ? quote : nul;
    out.append(at, static_cast<size_t>(stop - at));
    if (stop == end) return;
    at = stop + 1;
    if (stop == quote) {
      out += "''";
      quote = Find(at, end, '\'');
    } else {
      out += kPostgresqlNulStandIn;
      nul = Find(at, end, '\0');
    }
  }
}

}  // namespace

bool SqlStringIsPlain(SqlDialect dialect, std::string_view text) {
  switch (dialect) {
    case SqlDialect::kSqlite:
      return !HoldsAnyOf(text, std::string_view("'\0\r", 3));
    case SqlDialect::kMysql:
      return !HoldsAnyOf(text, std::string_view("'\\\0\r", 4));
    case SqlDialect::kPostgresql:
      return !HoldsAnyOf(text, std::string_view("'\0", 2));
  }
  return false;
}

void AppendSqlString(SqlDialect dialect, std::string_view text, std::string &out) {
  if (dialect == SqlDialect::kSqlite && (Holds(text, '\0') || Holds(text, '\r'))) {
    // sqlite3 ends a statement's text at a NUL byte, and its shell drops a CR that ends a line
    // (CR LF inside a text); a blob literal cast to text keeps every byte.
    out += "CAST(";
    AppendHexLiteral(text, out);
    out += " AS TEXT)";
    return;
  }
  if (dialect == SqlDialect::kMysql && (Holds(text, '\\') || Holds(text, '\0') || Holds(text, '\r'))) {
    // A backslash is an escape or a plain byte as the server's sql_mode says (NO_BACKSLASH_ESCAPES),
    // the client drops a CR that ends a line: a hex literal in the text's character set means the
    // same bytes on every server.
    out += "_utf8mb4 ";
    AppendHexLiteral(text, out);
    return;
  }
  out += '\'';
  AppendQuotedRuns(text, dialect == SqlDialect::kPostgresql, out);
  out += '\'';
}

namespace {

// A whole-number field (no decimals shown) whose values have no fraction and at most 18 digits,
// which a 64-bit integer holds whatever they are.
bool FitsBigint(const Field &field) {
  constexpr uint32_t kBigintDigits = 18;
  return field.extent.known && !field.extent.fraction && field.extent.integerDigits <= kBigintDigits &&
         field.format.type == FieldType::kNumber && !field.format.asStored() && field.format.decimals == 0;
}

// DECIMAL(p,s): s the field's decimals or the most a value has, p what the widest value needs
// with them, within MySQL's 65 and 30 (the scan made a column of longer numbers a text column).
std::string MysqlDecimal(const Field &field, const DisplaySettings *settings) {
  if (!field.extent.known) return "DECIMAL(65,30)";
  size_t shown = 0;
  if (field.format.type == FieldType::kMoney && settings != nullptr) shown = settings->moneyDecimals;
  if (field.format.type == FieldType::kNumber && !field.format.asStored()) shown = field.format.decimals;
  size_t integer = field.extent.integerDigits;
  size_t scale = std::max<size_t>(field.extent.fractionDigits, std::min(shown, kMysqlDecimalScale));
  if (integer + scale > kMysqlDecimalDigits)
    scale = std::max<size_t>(field.extent.fractionDigits, kMysqlDecimalDigits - integer);
  size_t precision = std::max<size_t>(integer + scale, 1);
  return "DECIMAL(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
}

}  // namespace

std::string SqlColumnType(SqlDialect dialect, const Field &field, bool storedValues,
                          const DisplaySettings *settings) {
  FieldType type = storedValues ? field.format.type : FieldType::kText;
  // In SQLite too: a numeric affinity would turn a text kept as it is ("1e5", " 7") into a number.
  bool asText = storedValues && field.textValues;
  if (asText) type = FieldType::kText;
  bool number = type == FieldType::kNumber || type == FieldType::kMoney;
  switch (dialect) {
    case SqlDialect::kSqlite:
      if (type == FieldType::kNumber && field.format.decimals == 0) return "INTEGER";
      if (number) return "NUMERIC";
      return "TEXT";
    case SqlDialect::kPostgresql:
      if (number) return FitsBigint(field) ? "bigint" : "numeric";
      if (type == FieldType::kDate) return "date";
      if (type == FieldType::kTime) return "time";
      return "text";
    case SqlDialect::kMysql:
      if (number) return FitsBigint(field) ? "BIGINT" : MysqlDecimal(field, settings);
      if (type == FieldType::kDate) return "DATE";
      if (type == FieldType::kTime) return "TIME";
      return "LONGTEXT";
  }
  return "TEXT";
}

namespace {

// What the dialect keeps of a name: MySQL 64 characters without trailing spaces (cut to room
// characters when longer), PostgreSQL 63 bytes (cut to room bytes).
std::string NameTheServerTakes(SqlDialect dialect, std::string name, size_t room) {
  if (dialect == SqlDialect::kMysql) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (Utf8PrefixBytes(name.data(), name.size(), 64) < name.size())
      name.resize(Utf8PrefixBytes(name.data(), name.size(), 64 - room));
  } else if (dialect == SqlDialect::kPostgresql && name.size() > 63) {
    name.resize(Utf8CutBytes(name.data(), name.size(), 63 - room));
  }
  return name;
}

}  // namespace

std::string SqlTableName(SqlDialect dialect, const std::string &table) {
  std::string name = NameTheServerTakes(dialect, WithoutControls(table), 0);
  return name.empty() ? "records" : name;
}

std::vector<std::string> SqlColumnTypes(SqlDialect dialect, const TableLayout &layout) {
  std::vector<std::string> types;
  for (const Field &field : layout.fields)
    types.push_back(SqlColumnType(dialect, field, layout.storedValues, &layout.settings));
  if (dialect != SqlDialect::kMysql) return types;
  // A row's declared size: MySQL takes 65,535 bytes, a VARCHAR counted whole (four bytes a
  // character in utf8mb4); InnoDB keeps about 8,000 of them in the page, where a VARCHAR of up to
  // 255 bytes stays whole and a longer one, like a LONGTEXT, may go off the page but for a
  // 20-byte pointer. Both with room to spare, for the row's header and the null bits.
  constexpr uint64_t kRowBytes = 65535 - 1024;
  constexpr uint64_t kPageBytes = 8126 - 1024;
  constexpr uint64_t kLongestVarchar = 16383;  // characters, in utf8mb4
  constexpr uint64_t kOffPage = 20 + 2;
  uint64_t row = 0, page = 0;
  std::vector<size_t> texts;
  for (size_t i = 0; i < types.size(); ++i) {
    const std::string &type = types[i];
    uint64_t bytes = type == "LONGTEXT"                 ? 12
                     : type == "BIGINT"                 ? 8
                     : type == "DATE" || type == "TIME" ? 3
                                                        : 30;
    row += bytes;
    page += type == "LONGTEXT" ? kOffPage : bytes;
    if (type == "LONGTEXT" && layout.fields[i].extent.known &&
        layout.fields[i].extent.longestText <= kLongestVarchar)
      texts.push_back(i);
  }
  std::stable_sort(texts.begin(), texts.end(), [&](size_t a, size_t b) {
    return layout.fields[a].extent.longestText < layout.fields[b].extent.longestText;
  });
  for (size_t i : texts) {
    uint64_t characters = std::max<uint64_t>(layout.fields[i].extent.longestText, 1);
    uint64_t bytes = characters * 4 + (characters * 4 > 255 ? 2 : 1);
    uint64_t inPage = characters * 4 > 255 ? kOffPage : bytes;
    // In place of a LONGTEXT already counted.
    if (row - 12 + bytes > kRowBytes || page - kOffPage + inPage > kPageBytes) break;
    row += bytes - 12;
    page += inPage - kOffPage;
    types[i] = "VARCHAR(" + std::to_string(characters) + ")";
  }
  return types;
}

std::vector<std::string> SqlColumnNames(SqlDialect dialect, const std::vector<std::string> &columns) {
  // Room for the "_N" that makes a cut name unique again.
  constexpr size_t kRoom = 6;
  bool changed = false;
  std::vector<std::string> names;
  for (const std::string &column : columns) {
    std::string name = NameTheServerTakes(dialect, WithoutControls(column), kRoom);
    changed = changed || name != column;
    names.push_back(std::move(name));
  }
  // MySQL takes "Café" and "CAFÉ" for one name, where the others see two.
  if (dialect == SqlDialect::kMysql) return MakeColumnNames(names, MysqlNameKey);
  return changed ? MakeColumnNames(names) : names;
}

std::optional<IfExists> IfExistsFromName(const std::string &name) {
  if (name == "fail") return IfExists::kFail;
  if (name == "replace") return IfExists::kReplace;
  if (name == "append") return IfExists::kAppend;
  return std::nullopt;
}

std::string CreateTableSql(SqlDialect dialect, const std::string &table, const TableLayout &layout,
                           bool ifNotExists) {
  std::string sql = std::string(ifNotExists ? "CREATE TABLE IF NOT EXISTS " : "CREATE TABLE ") +
                    SqlIdentifier(dialect, SqlTableName(dialect, table)) + " (";
  std::vector<std::string> columns = SqlColumnNames(dialect, layout.columns);
  std::vector<std::string> types = SqlColumnTypes(dialect, layout);
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ",";
    sql += "\n  " + SqlIdentifier(dialect, columns[i]) + " " + types[i];
  }
  sql += "\n)";
  // Many text columns would pass InnoDB's row-size check only with their values kept off the row.
  if (dialect == SqlDialect::kMysql) sql += " ROW_FORMAT=DYNAMIC DEFAULT CHARSET=utf8mb4";
  sql += ";\n";
  return sql;
}

}  // namespace qadb::host
