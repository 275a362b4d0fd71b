#include "host/writers/sql_writer.h"

#include "host/writers/byte_pieces.h"

namespace qadb::host {
namespace {

// The bytes COPY's text format writes otherwise, and the same marked in a table.
constexpr std::string_view kCopyEscaped("\\\t\n\r\0", 5);
constexpr auto kCopySpecial = [] {
  struct Marks {
    bool of[256] = {};
  } marks;
  for (char c : kCopyEscaped) marks.of[static_cast<unsigned char>(c)] = true;
  return marks;
}();

// COPY's text format: a backslash, tab, line feed or carriage return as its escape. The runs
// between those bytes are appended whole.
void AppendCopyText(std::string_view text, std::string &out) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!kCopySpecial.of[static_cast<unsigned char>(c)]) continue;
    out.append(text.data() + start, i - start);
    start = i + 1;
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:  // NUL
        out += kPostgresqlNulStandIn;
        break;
    }
  }
  out.append(text.data() + start, text.size() - start);
}

}  // namespace

bool SqlWriter::Begin(const TableLayout &layout) {
  columns_ = layout.columns.size();
  if (columns_ == 0) {
    SetError("the database has no fields, and an SQL table needs at least one column");
    return false;
  }
  std::string table = SqlIdentifier(dialect_, table_);
  // Where the table exists: CREATE TABLE fails before any row (psql stops there, as mysql does),
  // or the table is dropped first, or kept and the rows added to its columns by name.
  std::string create = ifExists_ == IfExists::kReplace ? "DROP TABLE IF EXISTS " + table + ";\n" : "";
  create += CreateTableSql(dialect_, table_, layout, ifExists_ == IfExists::kAppend);
  std::string head;
  switch (dialect_) {
    case SqlDialect::kSqlite:
      head = "BEGIN;\n" + create;
      break;
    case SqlDialect::kPostgresql:
      head = "\\set ON_ERROR_STOP on\nSET client_encoding = 'UTF8';\nBEGIN;\n" + create;
      break;
    case SqlDialect::kMysql:
      // CREATE TABLE ends a transaction in MySQL, so the rows' transaction starts after it.
      head = "SET NAMES utf8mb4;\n" + create + "START TRANSACTION;\n";
      break;
  }
  std::string named = " (";
  std::vector<std::string> columns = SqlColumnNames(dialect_, layout.columns);
  for (size_t i = 0; i < columns_; ++i) named += (i > 0 ? ", " : "") + SqlIdentifier(dialect_, columns[i]);
  named += ")";
  if (dialect_ == SqlDialect::kPostgresql) head += "COPY " + table + named + " FROM stdin;\n";
  insert_ = "INSERT INTO " + table + (ifExists_ == IfExists::kAppend ? named : "") + " VALUES\n";
  Put(head);
  RowDone();
  return true;
}

void SqlWriter::StartRow() {
  if (rowOpen_) return;
  rowOpen_ = true;
  if (dialect_ == SqlDialect::kPostgresql) return;
  if (batchRows_ == 0) {
    Put(insert_);
  } else {
    out_.Append(",\n", 2);
  }
  out_.Put('(');
}

void SqlWriter::WriteValue(const Cell &cell, std::string_view text) {
  // The usual value goes out as it is: a number, a COPY text with nothing to escape, a string
  // literal that is the text between quotes.
  if (!cell.null) {
    bool asIs = dialect_ == SqlDialect::kPostgresql ? !HoldsAnyOf(text, kCopyEscaped) : IsNumber(cell.kind);
    bool quoted = !asIs && dialect_ != SqlDialect::kPostgresql && SqlStringIsPlain(dialect_, text);
    if (quoted) out_.Put('\'');
    if (asIs || quoted) out_.Append(text.data(), text.size());
    if (quoted) out_.Put('\'');
    if (asIs || quoted) return;
  }
  scratch_.clear();
  if (dialect_ == SqlDialect::kPostgresql) {
    if (cell.null) {
      scratch_ = "\\N";
    } else {
      AppendCopyText(text, scratch_);
    }
  } else if (cell.null) {
    scratch_ = "NULL";
  } else if (IsNumber(cell.kind)) {
    scratch_.assign(text);
  } else {
    AppendSqlString(dialect_, text, scratch_);
  }
  Put(scratch_);
}

void SqlWriter::WriteCell(size_t index, const Cell &cell) {
  if (index >= columns_) return;
  StartRow();
  if (index > 0) out_.Put(dialect_ == SqlDialect::kPostgresql ? '\t' : ',');
  WriteValue(cell, cell.null ? std::string_view() : ToOutput(cell));
}

bool SqlWriter::EndRow(size_t cells) {
  StartRow();
  for (size_t i = cells; i < columns_; ++i) {
    if (i > 0) out_.Put(dialect_ == SqlDialect::kPostgresql ? '\t' : ',');
    WriteValue(Cell{}, {});
  }
  if (dialect_ == SqlDialect::kPostgresql) {
    out_.Put('\n');
  } else {
    out_.Put(')');
    if (++batchRows_ == kBatchRows) {
      out_.Append(";\n", 2);
      batchRows_ = 0;
    }
  }
  rowOpen_ = false;
  return RowDone();
}

bool SqlWriter::Finish() {
  out_.DropRow();  // a row the reading never finished is not written
  rowOpen_ = false;
  if (dialect_ == SqlDialect::kPostgresql) {
    out_.Append("\\.\n", 3);
  } else if (batchRows_ > 0) {
    out_.Append(";\n", 2);
  }
  Put("COMMIT;\n");
  RowDone();
  return TextWriter::Finish();
}

}  // namespace qadb::host
