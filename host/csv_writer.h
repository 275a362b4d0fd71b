// CSV as every qadb build writes it, byte for byte: a header row of the column names (unless
// turned off), LF line ends, a value quoted only when it holds ',', '"', CR or LF (quotes doubled),
// a null cell written as nothing and an empty text as "".
// Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include "host/output_buffer.h"
#include "host/table_writer.h"

namespace qadb::host {

class CsvWriter : public TableWriter {
 public:
  CsvWriter(OutputBuffer &out, bool header) : out_(out), header_(header) {}
  bool Begin(const TableLayout &layout) override;
  bool WriteRow(std::span<const Cell> cells) override;
  bool Finish() override;

 private:
  void WriteValue(const char *data, size_t size);
  OutputBuffer &out_;
  bool header_;
};

}  // namespace qadb::host
