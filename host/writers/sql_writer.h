// SQL text for sqlite3, psql or mysql: CREATE TABLE with typed columns, then the rows in one
// transaction (INSERT batches; COPY FROM stdin for PostgreSQL). Numbers are written as the exact
// decimals they are, dates and times as quoted ISO texts, everything else as a quoted string.
#pragma once

#include <string>

#include "host/writers/sql_dialect.h"
#include "host/writers/text_writer.h"

namespace qadb::host {

class SqlWriter : public TextWriter {
 public:
  SqlWriter(OutputBuffer &out, SqlDialect dialect, const std::string &table)
      : TextWriter(out), dialect_(dialect), table_(SqlTableName(dialect, table)) {}
  // Before Begin: what the script does where the table exists (fail unless told).
  void SetIfExists(IfExists ifExists) { ifExists_ = ifExists; }
  bool Begin(const TableLayout &layout) override;
  void WriteCell(size_t index, const Cell &cell) override;
  bool EndRow(size_t cells) override;
  bool Finish() override;

 private:
  static constexpr size_t kBatchRows = 100;
  void StartRow();
  void Put(const std::string &text) { out_.Append(text.data(), text.size()); }
  void WriteValue(const Cell &cell, std::string_view text);

  SqlDialect dialect_;
  std::string table_;
  IfExists ifExists_ = IfExists::kFail;
  size_t columns_ = 0;
  std::string insert_;  // "INSERT INTO t VALUES\n"
  size_t batchRows_ = 0;
  bool rowOpen_ = false;
  std::string scratch_;
};

}  // namespace qadb::host
