// An SQLite database: one table of the records (columns INTEGER, NUMERIC or TEXT by the fields'
// types, every value a bound parameter, identifiers quoted) and the table qadb_fields describing
// the fields, written in one transaction. A row's cells are held until its end, then bound where
// they lie and inserted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/writers/held_row.h"
#include "host/writers/sql_dialect.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qadb::host {

inline constexpr const char *kFieldsTableName = "qadb_fields";

// "name" with every '"' doubled: an identifier SQLite reads back as exactly name.
std::string QuoteIdentifier(const std::string &name);

class SqliteWriter : public RowHoldingWriter {
 public:
  SqliteWriter(std::string path, const std::string &table)
      : path_(std::move(path)), table_(SqlTableName(SqlDialect::kSqlite, table)) {}
  ~SqliteWriter() override;
  // The file may hold tables already (a copy of an existing output, or the tables of the databases
  // before): a table of this name fails the export, or is replaced, or takes the rows (when it has
  // the same columns). Unset, a table there already fails as with kFail.
  void SetIfExists(std::optional<IfExists> ifExists) { ifExists_ = ifExists; }
  bool Begin(const TableLayout &layout) override;
  bool EndRow(size_t cells) override;
  bool Finish() override;

 private:
  bool TableThere(const std::string &name);
  // Deals with a table of this name already there; *append: the rows go into it.
  bool MakeRoom(const std::vector<std::string> &columns, bool *append);
  bool Exec(const std::string &sql);
  bool Fail(const char *what);
  bool DescribeFields(const TableLayout &layout, const std::vector<std::string> &columns);
  // Binds a held row's cells to statement's parameters from first + 1 on.
  void BindRow(sqlite3_stmt *statement, int first, const HeldRow &row);
  bool Insert(sqlite3_stmt *statement);

  std::string path_;
  std::string table_;
  sqlite3 *db_ = nullptr;
  sqlite3_stmt *insert_ = nullptr;  // one row
  // Several rows in one statement: SQLite's work for a statement is paid once for them. The rows
  // wait in pending_ (their bytes bound where they lie) until there are enough of them.
  sqlite3_stmt *insertMany_ = nullptr;
  size_t rowsPerInsert_ = 1;
  std::vector<HeldRow> pending_;
  size_t pendingRows_ = 0;
  size_t columns_ = 0;
  // Per column: its decimals may go in as doubles (a column of numeric affinity this export made).
  std::vector<bool> decimalsAsDoubles_;
  std::optional<IfExists> ifExists_;
};

}  // namespace qadb::host
