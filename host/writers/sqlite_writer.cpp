#include "host/writers/sqlite_writer.h"

#include <sqlite3.h>

#include <algorithm>

#include "host/database/display_words.h"
#include "host/writers/sql_dialect.h"
#include "host/writers/sqlite_value.h"

namespace qadb::host {
std::string QuoteIdentifier(const std::string &name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  quoted += '"';
  return quoted;
}

SqliteWriter::~SqliteWriter() {
  sqlite3_finalize(insertMany_);
  sqlite3_finalize(insert_);
  sqlite3_close(db_);
}

bool SqliteWriter::Fail(const char *what) {
  SetError(std::string(what) + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory"));
  return false;
}

bool SqliteWriter::Exec(const std::string &sql) {
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK || Fail("sqlite");
}

bool SqliteWriter::TableThere(const std::string &name) {
  sqlite3_stmt *statement = nullptr;
  const char *sql = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE";
  if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) return false;
  sqlite3_bind_text(statement, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
  bool there = sqlite3_step(statement) == SQLITE_ROW;
  sqlite3_finalize(statement);
  return there;
}

bool SqliteWriter::MakeRoom(const std::vector<std::string> &columns, bool *append) {
  *append = false;
  if (!TableThere(table_)) return true;
  IfExists rule = ifExists_.value_or(IfExists::kFail);
  if (rule == IfExists::kFail) {
    SetError("the table " + table_ + " is there already", 0, ErrorKind::kTableExists);
    return false;
  }
  if (rule == IfExists::kReplace) {
    if (!Exec("DROP TABLE " + QuoteIdentifier(table_))) return false;
    if (!TableThere(kFieldsTableName)) return true;
    sqlite3_stmt *statement = nullptr;
    std::string sql = "DELETE FROM " + QuoteIdentifier(kFieldsTableName) + " WHERE table_name = ?";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return Fail("sqlite");
    sqlite3_bind_text(statement, 1, table_.data(), static_cast<int>(table_.size()), SQLITE_STATIC);
    bool done = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    return done || Fail("sqlite");
  }
  // Append: into a table of the same columns, in the same order, and no other.
  sqlite3_stmt *statement = nullptr;
  std::string sql = "SELECT name FROM pragma_table_info(?)";
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return Fail("sqlite");
  sqlite3_bind_text(statement, 1, table_.data(), static_cast<int>(table_.size()), SQLITE_STATIC);
  std::vector<std::string> there;
  while (sqlite3_step(statement) == SQLITE_ROW)
    there.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
  sqlite3_finalize(statement);
  if (there != columns) {
    std::string names;
    for (const std::string &name : there) names += (names.empty() ? "" : ", ") + name;
    SetError("the table " + table_ + " has other columns (" + names + "), so the rows cannot be added to it", 0,
             ErrorKind::kUsage);
    return false;
  }
  *append = true;
  return true;
}

bool SqliteWriter::DescribeFields(const TableLayout &layout, const std::vector<std::string> &columns) {
  // A file that holds tables already may have the table of the fields too: the rows go on in it.
  if (!TableThere(kFieldsTableName) &&
      !Exec("CREATE TABLE " + QuoteIdentifier(kFieldsTableName) +
            " (table_name TEXT, position INTEGER, column_name TEXT, field_name TEXT, type TEXT,"
            " display TEXT, alignment INTEGER)")) {
    return false;
  }
  sqlite3_stmt *statement = nullptr;
  std::string sql = "INSERT INTO " + QuoteIdentifier(kFieldsTableName) + " VALUES (?, ?, ?, ?, ?, ?, ?)";
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return Fail("sqlite");
  bool ok = true;
  for (size_t i = 0; ok && i < layout.fields.size(); ++i) {
    const Field &field = layout.fields[i];
    const std::string &column = columns[i];
    std::string type = TypeWords(field.format);
    std::string display = DisplayWords(field.format, layout.settings, layout.currencySymbol);
    sqlite3_bind_text(statement, 1, table_.data(), static_cast<int>(table_.size()), SQLITE_STATIC);
    sqlite3_bind_int64(statement, 2, field.position);
    sqlite3_bind_text(statement, 3, column.data(), static_cast<int>(column.size()), SQLITE_STATIC);
    sqlite3_bind_text(statement, 4, field.name.data(), static_cast<int>(field.name.size()), SQLITE_STATIC);
    sqlite3_bind_text(statement, 5, type.data(), static_cast<int>(type.size()), SQLITE_STATIC);
    sqlite3_bind_text(statement, 6, display.data(), static_cast<int>(display.size()), SQLITE_STATIC);
    sqlite3_bind_int64(statement, 7, field.alignment);
    ok = sqlite3_step(statement) == SQLITE_DONE && sqlite3_reset(statement) == SQLITE_OK;
  }
  sqlite3_finalize(statement);
  return ok || Fail("sqlite");
}

bool SqliteWriter::Begin(const TableLayout &layout) {
  if (layout.columns.empty()) {
    SetError("the database has no fields, and an SQLite table needs at least one column");
    return false;
  }
  if (sqlite3_stricmp(table_.c_str(), kFieldsTableName) == 0) {
    SetError(std::string("the table name ") + kFieldsTableName + " is the one describing the fields", 0,
             ErrorKind::kReservedName);
    return false;
  }
  // One connection per export, used by one thread: no mutex calls around every step and bind.
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    return Fail("cannot open");
  }
  // The file is a temporary one until the export succeeds, so no journal is needed: a failed
  // export removes the file as a whole.
  if (!Exec("PRAGMA journal_mode = OFF") || !Exec("PRAGMA synchronous = OFF") || !Exec("BEGIN")) return false;
  std::vector<std::string> columns = SqlColumnNames(SqlDialect::kSqlite, layout.columns);
  std::string create = "CREATE TABLE " + QuoteIdentifier(table_) + " (";
  std::string insert = "INSERT INTO " + QuoteIdentifier(table_) + " VALUES (";
  std::vector<bool> numeric;
  for (size_t i = 0; i < layout.columns.size(); ++i) {
    if (i > 0) {
      create += ", ";
      insert += ", ";
    }
    std::string type = SqlColumnType(SqlDialect::kSqlite, layout.fields[i], layout.storedValues);
    numeric.push_back(HasNumericAffinity(type));
    create += QuoteIdentifier(columns[i]) + " " + type;
    insert += "?";
  }
  create += ")";
  insert += ")";
  bool append = false;
  if (!MakeRoom(columns, &append)) return false;
  if (!append && (!Exec(create) || !DescribeFields(layout, columns))) return false;
  columns_ = layout.columns.size();
  // Rows added to a table that was there keep to its own column types: their text decides.
  bool asChecked = SqliteConvertsDecimalsAsChecked(sqlite3_libversion_number());
  decimalsAsDoubles_ = append || !asChecked ? std::vector<bool>(columns_, false) : numeric;
  if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK) return Fail("sqlite");
  // The same rows in the same order, numbered the same: the file is what one row a statement makes.
  constexpr size_t kRowsPerInsert = 16;
  auto parameters = static_cast<size_t>(sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
  rowsPerInsert_ = std::min(kRowsPerInsert, parameters / columns_);
  if (rowsPerInsert_ > 1) {
    std::string many = insert;
    std::string values = insert.substr(insert.find("VALUES ") + 7);
    for (size_t i = 1; i < rowsPerInsert_; ++i) many += ", " + values;
    if (sqlite3_prepare_v2(db_, many.c_str(), -1, &insertMany_, nullptr) != SQLITE_OK) return Fail("sqlite");
    pending_.resize(rowsPerInsert_);
  }
  return true;
}

void SqliteWriter::BindRow(sqlite3_stmt *statement, int first, const HeldRow &row) {
  for (size_t i = 0; i < columns_; ++i) {
    int index = first + static_cast<int>(i + 1);
    Cell cell = row.at(i);
    SqliteValue value = SqliteValueOf(cell);
    if (value.type == SqliteValue::Type::kNull) {
      sqlite3_bind_null(statement, index);
    } else if (value.type == SqliteValue::Type::kInteger) {
      sqlite3_bind_int64(statement, index, value.integer);
    } else if (double number = 0; cell.kind == ValueKind::kDecimal && decimalsAsDoubles_[i] &&
                                   SqliteDecimalAsDouble(cell.text(), &number)) {
      // The double SQLite would make of the text: what is stored is the same, without its parse.
      sqlite3_bind_double(statement, index, number);
    } else {
      // A decimal goes in as its exact text; the column's numeric affinity takes it from there.
      sqlite3_bind_text(statement, index, cell.data, static_cast<int>(cell.size), SQLITE_STATIC);
    }
  }
}

bool SqliteWriter::Insert(sqlite3_stmt *statement) {
  bool inserted = sqlite3_step(statement) == SQLITE_DONE;
  sqlite3_reset(statement);
  return inserted || Fail("insert");
}

bool SqliteWriter::EndRow(size_t /*cells*/) {
  if (rowsPerInsert_ == 1) {
    BindRow(insert_, 0, held_);
    bool inserted = Insert(insert_);
    held_.Clear();  // only now: the values were bound where they lie
    return inserted;
  }
  // The row waits in pending_, which takes its buffers (no copy), and is bound from there, where
  // its bytes stay until the insert (a short text may lie inside the buffer object itself).
  HeldRow &row = pending_[pendingRows_];
  std::swap(held_, row);
  held_.Clear();
  BindRow(insertMany_, static_cast<int>(pendingRows_ * columns_), row);
  if (++pendingRows_ < rowsPerInsert_) return true;
  pendingRows_ = 0;
  return Insert(insertMany_);
}

bool SqliteWriter::Finish() {
  // The rows short of a whole statement, one at a time, in their order.
  for (size_t i = 0; i < pendingRows_; ++i) {
    BindRow(insert_, 0, pending_[i]);
    if (!Insert(insert_)) return false;
  }
  pendingRows_ = 0;
  sqlite3_finalize(insertMany_);
  insertMany_ = nullptr;
  sqlite3_finalize(insert_);
  insert_ = nullptr;
  if (!Exec("COMMIT")) return false;
  if (sqlite3_close(db_) != SQLITE_OK) return Fail("close");
  db_ = nullptr;
  return true;
}

}  // namespace qadb::host
