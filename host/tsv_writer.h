// Tab-separated values: a header row of the column names (unless turned off), LF line ends, and
// in every value a tab, LF, CR or backslash written as \t, \n, \r or \\ so each row stays one line.
// A null cell and an empty text are both written as nothing.
#pragma once

#include "host/output_buffer.h"
#include "host/table_writer.h"

namespace qadb::host {

class TsvWriter : public TableWriter {
 public:
  TsvWriter(OutputBuffer &out, bool header) : out_(out), header_(header) {}
  bool Begin(const TableLayout &layout) override;
  bool WriteRow(std::span<const Cell> cells) override;
  bool Finish() override;

 private:
  void WriteValue(const char *data, size_t size);
  OutputBuffer &out_;
  bool header_;
};

}  // namespace qadb::host
