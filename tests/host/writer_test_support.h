// Rows for the writers' tests, and what a writer puts into an OutputBuffer.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/writers/output_buffer.h"
#include "host/writers/table_writer.h"

namespace qadb::host::testing {

using Value = std::optional<std::string>;  // nullopt: a null cell

// Each row's values as cells, the way the table sink hands them on, then its end; false at the
// first row the writer fails.
inline bool WriteRows(TableWriter &writer, const std::vector<std::vector<Value>> &rows) {
  for (const std::vector<Value> &row : rows) {
    for (size_t i = 0; i < row.size(); ++i)
      writer.WriteCell(i, row[i] ? Cell{row[i]->data(), row[i]->size(), false} : Cell{});
    if (!writer.EndRow(row.size())) return false;
  }
  return true;
}

// The same, each row handed over at once (WriteRow), as the sink hands a record the filter gave whole.
inline bool WriteRowsAtOnce(TableWriter &writer, const std::vector<std::vector<Value>> &rows) {
  for (const std::vector<Value> &row : rows) {
    std::vector<Cell> cells;
    for (const Value &value : row)
      cells.push_back(value ? Cell{value->data(), value->size(), false} : Cell{});
    writer.WriteRow(cells.data(), cells.size());
    if (!writer.EndRow(row.size())) return false;
  }
  return true;
}

// Runs write on a buffer over a temporary file, then returns what reached the file.
inline std::string Captured(const std::function<void(OutputBuffer &)> &write, size_t bufferSize = 64) {
  std::FILE *file = std::tmpfile();
  {
    OutputBuffer out(file, bufferSize);
    write(out);
    out.Flush();
  }
  std::string bytes;
  std::rewind(file);
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
  std::fclose(file);
  return bytes;
}

}  // namespace qadb::host::testing
