// The last stage of a table on its way to a format's TableWriter: the field list becomes the
// writer's layout (names in the output's character set, unique column names), and each cell and
// each record's end go on as they arrive. The reading stops at the row limit or at the writer's first
// failure. Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/table/error.h"
#include "host/table/table.h"
#include "host/writers/held_row.h"
#include "host/writers/table_writer.h"

namespace qadb::host {

class WriterStage : public TableStage {
 public:
  // conversion: the database's code page to the output's (none: bytes as they are).
  WriterStage(TableWriter &writer, const CellConversion *conversion, std::optional<uint64_t> limit = {});

  // Before the field list: only these columns, in this order (column names, or positions from 1),
  // and the records after the first `offset` (the limit counts from there). Empty: every column.
  void Choose(std::vector<std::string> columns, uint64_t offset);
  // A column asked for that the table does not have (then the stage did not begin).
  const Error &choiceError() const { return choiceError_; }

  void OnFields(const std::vector<Field> &fields) override;
  void OnCell(size_t index, const Cell &cell) override {
    if (failed_ || skipping()) return;
    if (!chosen_) {
      writer_.WriteCell(index, cell);
    } else if (cell.null) {
      held_.AddNull(index);
    } else {
      held_.Add(index, cell.text(), cell.kind);
    }
  }
  void OnRow(Cell *cells, size_t count) override {
    if (failed_ || skipping()) return;
    if (!chosen_) {
      writer_.WriteRow(cells, count);
      return;
    }
    for (size_t i = 0; i < count; ++i) OnCell(i, cells[i]);
  }
  bool OnRowEnd(size_t cells, uint32_t blockPos) override;

  bool began() const { return began_; }
  bool failed() const { return failed_; }
  uint64_t rows() const { return rows_; }
  // The column names the writer was given.
  const std::vector<std::string> &columns() const { return columns_; }

 protected:
  // What a user of the feed adds to the layout before the writer begins.
  virtual void CompleteLayout(TableLayout & /*layout*/) {}
  // After each row the writer took, with the block position of its record.
  virtual void RowWritten(uint32_t /*blockPos*/) {}

 private:
  bool skipping() const { return seen_ < offset_; }

  TableWriter &writer_;
  const CellConversion *conversion_;
  std::optional<uint64_t> limit_;
  std::vector<std::string> columns_;
  std::vector<std::string> asked_;  // --columns as given
  bool chosen_ = false;             // only some columns, or another order: cells held, then mapped
  std::vector<size_t> picks_;       // per written column: the table's column
  HeldRow held_;
  uint64_t offset_ = 0;
  uint64_t seen_ = 0;  // records met, written or not
  Error choiceError_;
  bool began_ = false;
  bool failed_ = false;
  uint64_t rows_ = 0;
};

}  // namespace qadb::host
