// What the text formats (CSV, TSV, JSON Lines) share: they write each cell into an OutputBuffer
// as it arrives, each row held in the buffer until it is done so that a row the reading never
// finished can be taken back. Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include "host/writers/output_buffer.h"
#include "host/writers/table_writer.h"

namespace qadb::host {

class TextWriter : public TableWriter {
 public:
  bool Finish() override {
    out_.DropRow();  // a row the reading never finished is not written
    if (!out_.Flush()) SetError("write failed", out_.errorNumber());
    return !out_.failed();
  }

 protected:
  explicit TextWriter(OutputBuffer &out) : out_(out) { out_.HoldRows(); }
  // Ends a row, or the header.
  bool RowDone() {
    out_.RowDone();
    return !out_.failed();
  }

  OutputBuffer &out_;
};

}  // namespace qadb::host
