// What one qadb table knows of its database once, for every cursor over it: the columns as the
// SQLite export names and types them, and, from one walk over the block chain, where each record's
// block is (so that a rowid names a record to read directly) and what damage the file holds.
// Cursors open the file each on their own; this is never changed after Open, so several may use
// it at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/database/chain_check.h"
#include "host/encoding/encoding.h"
#include "host/filter/filter_library.h"
#include "host/table/table.h"
#include "host/writers/table_writer.h"
#include "sqlite/table_options.h"

namespace qadb::sqlite {

class DatabaseTable {
 public:
  // Opens the database, reads its field list and walks its chain; null with *error (naming the
  // file, in the qadb tool's words) when it cannot be read as a database.
  static std::unique_ptr<DatabaseTable> Open(std::shared_ptr<const host::FilterLibrary> library,
                                             TableOptions options, std::string *error);

  const TableOptions &options() const { return options_; }
  const host::FilterLibrary &library() const { return *library_; }
  const host::ByteTranscoder &transcoder() const { return *transcoder_; }
  const std::vector<std::string> &columns() const { return columns_; }
  // The field list as the writers take it (the column names, the fields in UTF-8).
  const host::TableLayout &layout() const { return layout_; }
  // The declared type of each column (INTEGER, NUMERIC or TEXT), as the SQLite export declares it.
  const std::vector<std::string> &types() const { return types_; }
  // Whether the column has numeric affinity, so that a text in it is stored as a number where
  // it reads as one.
  bool numeric(size_t column) const { return numeric_[column]; }
  // CREATE TABLE x(...) for sqlite3_declare_vtab.
  std::string Declaration() const;

  uint64_t fileSize() const { return fileSize_; }
  uint64_t records() const { return positions_.size(); }
  // Record numbers are 1-based, as the rowid is.
  uint32_t position(uint64_t record) const { return positions_[record - 1]; }
  bool skips(uint64_t record) const { return chain_.skipping.At(position(record)); }
  const host::SkippingRecords &skipping() const { return chain_.skipping; }
  // The number of the first damaged record (records() + 1 for damage after the last record), or
  // 0 for a whole database: a reading without salvage fails where it reaches it.
  uint64_t firstDamage() const { return chain_.damage.empty() ? 0 : chain_.damage.front().record; }
  // A damaged record that salvage leaves out.
  bool leftOut(uint64_t record) const;
  // The first record from `record` on that salvage leaves out; 0 for none.
  uint64_t nextLeftOut(uint64_t record) const;
  // The error of a reading that reached the first damage.
  std::string DamageError() const;

 private:
  DatabaseTable() = default;

  std::shared_ptr<const host::FilterLibrary> library_;
  TableOptions options_;
  std::unique_ptr<host::ByteTranscoder> transcoder_;
  std::vector<std::string> columns_;
  host::TableLayout layout_;
  std::vector<std::string> types_;
  std::vector<bool> numeric_;
  uint64_t fileSize_ = 0;
  std::vector<uint32_t> positions_;
  host::ChainReport chain_;
  std::vector<uint64_t> leftOut_;  // sorted
};

}  // namespace qadb::sqlite
