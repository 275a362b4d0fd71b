// read_pandas's columns, built in C++: the chosen columns' cells are gathered with the GIL
// released, then each column becomes one NumPy array of its type (int64 with a mask, float64,
// datetime64[ns], or objects), converted from the gathered text in one pass.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/open_table.h"

namespace qadb::python {

struct ColumnRequest {
  std::string path;
  std::string encoding;
  ValueMode mode = ValueMode::kStored;
  // None for every column; else column names or 0-based positions, or a callable that answers
  // True for the names to keep, as pandas.read_csv takes them (the columns stay in table order).
  pybind11::object usecols = pybind11::none();
  std::optional<uint64_t> nrows;
  bool decimalObjects = false;  // Decimal objects in place of float64
  bool keepEmptyText = false;   // an empty text as '' rather than None
  uint64_t offset = 0;          // records left out first
  bool recover = false;         // also the records off the chain, marked (OpenTable)
};

// (rows, columns): the number of records read and a list of (column name, array, mask or None);
// a mask (True where null) comes with an int64 array that pandas makes a nullable integer column of.
pybind11::tuple ReadColumns(const ColumnRequest &request);

// read_pandas(chunksize=N): the same columns, N records at a time, each next() giving
// (first record's index, records, columns); StopIteration after the last.
class ColumnChunks {
 public:
  ColumnChunks(const ColumnRequest &request, uint64_t chunkRows);
  pybind11::tuple Next();

 private:
  std::unique_ptr<OpenTable> table_;
  std::vector<size_t> chosen_;
  uint64_t chunkRows_;
  std::optional<uint64_t> left_;  // nrows: what may still be read
  bool decimalObjects_;
  uint64_t records_ = 0;  // the whole records, before the first damaged one
  uint64_t damagedRecord_ = 0;
  std::string damage_;
  uint64_t read_ = 0;   // records read, the offset's included
  uint64_t first_ = 0;  // the offset's records, which no chunk holds
  bool warned_ = false;
};

}  // namespace qadb::python
