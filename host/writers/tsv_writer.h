// Tab-separated values: a header row of the column names (unless turned off), LF line ends, and
// in every value a tab, LF, CR or backslash written as \t, \n, \r or \\ so each row stays one line.
// A null cell and an empty text are both written as nothing.
#pragma once

#include "host/writers/text_writer.h"

namespace qadb::host {

class TsvWriter : public TextWriter {
 public:
  TsvWriter(OutputBuffer &out, bool header) : TextWriter(out), header_(header) {}
  bool Begin(const TableLayout &layout) override;
  void WriteCell(size_t index, const Cell &cell) override;
  void WriteRow(const Cell *cells, size_t count) override;
  bool EndRow(size_t cells) override;

 private:
  void WriteValue(const char *data, size_t size);
  void PutCell(const Cell &cell);
  bool header_;
  size_t columns_ = 0;
};

}  // namespace qadb::host
