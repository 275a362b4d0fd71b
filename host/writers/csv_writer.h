// CSV as every qadb build writes it, byte for byte: a header row of the column names (unless
// turned off), LF line ends, a value quoted only when it holds ',', '"', CR or LF (quotes doubled),
// a null cell written as nothing and an empty text as "".
// Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include "host/writers/text_writer.h"

namespace qadb::host {

class CsvWriter : public TextWriter {
 public:
  CsvWriter(OutputBuffer &out, bool header) : TextWriter(out), header_(header) {}
  bool Begin(const TableLayout &layout) override;
  void WriteCell(size_t index, const Cell &cell) override;
  void WriteRow(const Cell *cells, size_t count) override;
  bool EndRow(size_t cells) override;

 private:
  void PutCell(const Cell &cell);
  void WriteValue(const char *data, size_t size);
  void WriteScanned(const char *data, size_t size, bool quote);
  bool header_;
  size_t columns_ = 0;
};

}  // namespace qadb::host
