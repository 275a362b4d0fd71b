// Rows for the writers' tests, and what a writer puts into an OutputBuffer.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/writers/output_buffer.h"
#include "host/filter/table_sink.h"

namespace qadb::host::testing {

using Value = std::optional<std::string>;  // nullopt: a null cell

inline std::vector<Cell> CellsOf(const std::vector<Value> &values) {
  std::vector<Cell> cells;
  for (const Value &v : values) {
    if (v) {
      cells.push_back({v->data(), v->size(), false});
    } else {
      cells.push_back({"", 0, true});
    }
  }
  return cells;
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
