// What the text formats (CSV, TSV, JSON Lines) share: they write into an OutputBuffer and take
// cells one at a time, each row held in the buffer until it is done so that a row the reading
// never finished can be taken back. Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include "host/writers/output_buffer.h"
#include "host/writers/table_writer.h"

namespace qadb::host {

class TextWriter : public TableWriter {
 public:
  bool TakesCells() const override { return true; }
  void TakeCells(const CellConversion *conversion) override {
    TableWriter::TakeCells(conversion);
    out_.HoldRows();
  }
  void DropRow() override { out_.DropRow(); }
  bool Finish() override {
    out_.DropRow();  // a row the reading never finished is not written
    if (!out_.Flush()) error_ = "write failed";
    return !out_.failed();
  }

 protected:
  explicit TextWriter(OutputBuffer &out) : out_(out) {}
  // Ends a row written with WriteCell, or the header.
  bool RowDone() {
    out_.RowDone();
    return !out_.failed();
  }

  OutputBuffer &out_;
};

}  // namespace qadb::host
