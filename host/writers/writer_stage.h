// The last stage of a table on its way to a format's TableWriter: the field list becomes the
// writer's layout (names in the output's character set, unique column names), and each cell and
// each record's end go on as they arrive. The reading stops at the row limit or at the writer's first
// failure. Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/table/table.h"
#include "host/writers/table_writer.h"

namespace qadb::host {

class WriterStage : public TableStage {
 public:
  // conversion: the database's code page to the output's (none: bytes as they are).
  WriterStage(TableWriter &writer, const CellConversion *conversion, std::optional<uint64_t> limit = {});

  void OnFields(const std::vector<Field> &fields) override;
  void OnCell(size_t index, const Cell &cell) override {
    if (!failed_) writer_.WriteCell(index, cell);
  }
  void OnRow(Cell *cells, size_t count) override {
    if (!failed_) writer_.WriteRow(cells, count);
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
  TableWriter &writer_;
  const CellConversion *conversion_;
  std::optional<uint64_t> limit_;
  std::vector<std::string> columns_;
  bool began_ = false;
  bool failed_ = false;
  uint64_t rows_ = 0;
};

}  // namespace qadb::host
