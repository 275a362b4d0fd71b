// One reading of a qadb table: its own file and filter instance, reading the records of a range
// in batches that grow from one record (so that a LIMIT stops the reading soon), each record's
// cells in the columns a query uses, as the SQLite export gets them (stored values or display
// text, in UTF-8). A range starts at its first record's block, found by the table's chain walk; a
// range that ends before the last record reads nothing past its last record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/filter/database_reader.h"
#include "host/values/stored_values.h"
#include "host/writers/held_row.h"
#include "sqlite/database_table.h"

namespace qadb::sqlite {

// The columns a query uses, as SQLite's colUsed gives them: bit i for column i, the last bit
// for every column from 63 on.
class ColumnsUsed {
 public:
  explicit ColumnsUsed(uint64_t mask = ~uint64_t{0}) : mask_(mask) {}
  bool operator[](size_t column) const { return (mask_ >> (column < 63 ? column : 63)) & 1; }
  uint64_t mask() const { return mask_; }

 private:
  uint64_t mask_;
};

class RecordCursor {
 public:
  explicit RecordCursor(const DatabaseTable &table);
  // Opens the file and the database; false with *error (naming the file) when it cannot be read
  // or is no longer the file the table was made from.
  bool Open(std::string *error);
  // Reads from record `first` (1-based) to `last` (at most), the first of them at once; an empty
  // range is at its end at once.
  bool Start(uint64_t first, uint64_t last, ColumnsUsed used, std::string *error);
  // The next record of the range; false with *error for a read error or the damage a reading
  // without salvage must not pass.
  bool Next(std::string *error);
  bool atEnd() const { return atEnd_; }
  uint64_t record() const { return record_; }
  // The current record's cell in the column (null for a column the query does not use).
  host::Cell cell(size_t column) const { return batch_.row(position_).at(column); }
  const host::HeldRow &row() const { return batch_.row(position_); }
  // The records are read in batches, a record at first and up to kLargestBatch once a query
  // goes on reading: the batch (changing with every one read), its rows and the current one's place.
  uint64_t batch() const { return batchNumber_; }
  size_t batchRows() const { return batch_.size(); }
  size_t position() const { return position_; }
  host::Cell cellAt(size_t row, size_t column) const { return batch_.row(row).at(column); }

  static constexpr size_t kLargestBatch = 256;

 private:
  // Passes on the cells of the columns a query uses, and only those, to be converted and held.
  class UsedCells : public host::TableStage {
   public:
    void SetNext(host::TableStage *next) { next_ = next; }
    void Use(ColumnsUsed used) { used_ = used; }
    void OnFields(const std::vector<host::Field> &fields) override { next_->OnFields(fields); }
    void OnCell(size_t index, const host::Cell &cell) override {
      if (used_[index]) next_->OnCell(index, cell);
    }
    bool OnRowEnd(size_t cells, uint32_t blockPos) override { return next_->OnRowEnd(cells, blockPos); }

   private:
    host::TableStage *next_ = nullptr;
    ColumnsUsed used_;
  };
  // Holds a batch of records' cells in UTF-8 and stops the reading after the last of them.
  class RowBatch : public host::TableStage, private host::RowHoldingWriter {
   public:
    explicit RowBatch(const host::CellConversion *conversion) { SetConversion(conversion); }
    void Start(size_t rows) {
      want_ = rows;
      count_ = 0;
      held_.Clear();
      if (rows_.size() < rows) rows_.resize(rows);
    }
    void OnFields(const std::vector<host::Field> &) override {}
    void OnCell(size_t index, const host::Cell &cell) override { WriteCell(index, cell); }
    bool OnRowEnd(size_t, uint32_t) override {
      std::swap(held_, rows_[count_]);  // the row's buffers kept, the older ones reused
      held_.Clear();
      return ++count_ < want_;
    }
    size_t size() const { return count_; }
    const host::HeldRow &row(size_t i) const { return rows_[i]; }

   private:
    bool Begin(const host::TableLayout &) override { return true; }
    bool EndRow(size_t) override { return true; }
    bool Finish() override { return true; }
    size_t want_ = 0;
    size_t count_ = 0;
    std::vector<host::HeldRow> rows_;
  };

  // Sets the filter's reading to the record's block.
  void MoveTo(uint64_t record);

  const DatabaseTable &table_;
  host::DatabaseReader reader_;
  UsedCells used_;
  host::StoredValues values_;
  RowBatch batch_;
  uint64_t next_ = 1;    // the record the next Next reads
  uint64_t last_ = 0;    // the range's last record that exists
  uint64_t wanted_ = 0;  // the range's last record as asked for
  uint64_t record_ = 0;  // the current record
  bool atEnd_ = true;
  size_t position_ = 0;   // the current record's row in the batch
  size_t nextBatch_ = 1;  // records the next batch reads at most
  uint64_t batchNumber_ = 0;
};

}  // namespace qadb::sqlite
