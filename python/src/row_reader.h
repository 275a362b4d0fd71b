// Iterating over a database's rows from Python: the records are read a batch at a time with the
// GIL released, into one buffer, and each row then becomes a tuple of Python values.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/cell_values.h"
#include "src/open_table.h"

namespace qadb::python {

// The cells of up to a batch of rows, end to end.
class RowBatch : public CellTarget {
 public:
  void Start(size_t limit);
  void OnCell(size_t column, std::string_view text, bool null, ValueKind kind) override;
  bool OnRowEnd() override;
  size_t rows() const { return rows_; }
  struct CellRef {
    size_t offset;
    size_t size;
    bool null;
    ValueKind kind;
  };
  const std::vector<CellRef> &cells() const { return cells_; }
  std::string_view Text(const CellRef &cell) const { return {bytes_.data() + cell.offset, cell.size}; }

 private:
  std::string bytes_;
  std::vector<CellRef> cells_;
  size_t rows_ = 0;
  size_t limit_ = 0;
};

class RowReader {
 public:
  RowReader(const std::string &path, const std::string &encoding, ValueMode mode);
  // The next row as a tuple; raises StopIteration after the last.
  pybind11::tuple Next();

 private:
  bool Fill();

  std::unique_ptr<OpenTable> table_;
  CellValues values_;
  std::vector<ValueType> types_;
  RowBatch batch_;
  size_t next_ = 0;  // the row of the batch Next gives next
  bool more_ = true;
  bool warned_ = false;  // the host's warnings about values not of their type, after the last row
};

// The number of records, read through without building any value (GIL released while reading).
uint64_t CountRecords(const std::string &path, const std::string &encoding, ValueMode mode);

}  // namespace qadb::python
