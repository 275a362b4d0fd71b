// One output format: a writer receives the column names, then the rows, then Finish. Cells reach
// it already in the output's character set. Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "host/table_sink.h"

namespace qadb::host {

struct TableLayout {
  std::vector<std::string> columns;  // unique, in field order
  std::vector<Field> fields;         // the field list, names in the output's character set
};

class TableWriter {
 public:
  virtual ~TableWriter() = default;
  // Each returns false on a failure, described by error().
  virtual bool Begin(const TableLayout &layout) = 0;
  virtual bool WriteRow(std::span<const Cell> cells) = 0;
  virtual bool Finish() = 0;
  const std::string &error() const { return error_; }

 protected:
  std::string error_;
};

}  // namespace qadb::host
