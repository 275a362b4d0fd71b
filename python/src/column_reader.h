// read_pandas's columns, built in C++: the chosen columns' cells are gathered with the GIL
// released, then each column becomes one NumPy array of its type (int64 with a mask, float64,
// datetime64[ns], or objects), converted from the gathered text in one pass.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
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
};

// (rows, columns): the number of records read and a list of (column name, array, mask or None);
// a mask (True where null) comes with an int64 array that pandas makes a nullable integer column of.
pybind11::tuple ReadColumns(const ColumnRequest &request);

}  // namespace qadb::python
