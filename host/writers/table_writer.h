// One output format: a writer receives the column names, then the rows, then Finish. Cells reach
// it already in the output's character set. Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "host/writers/cell_conversion.h"
#include "host/filter/table_sink.h"

namespace qadb::host {

struct TableLayout {
  std::vector<std::string> columns;  // unique, in field order
  std::vector<Field> fields;         // the field list, names in the output's character set
  bool storedValues = false;         // typed cells carry stored values (ValueKind), else display text
  DisplaySettings settings;          // the database's display settings
  std::string currencySymbol;        // the settings' symbol in the output's character set
};

class TableWriter {
 public:
  virtual ~TableWriter() = default;
  // Each returns false on a failure, described by error().
  virtual bool Begin(const TableLayout &layout) = 0;
  virtual bool WriteRow(std::span<const Cell> cells) = 0;
  virtual bool Finish() = 0;
  const std::string &error() const { return error_; }

  // A writer that takes cells one at a time, as the filter delivers them, saves copying each row
  // once more. Such a writer gets WriteCell for the cells of a row in order (index 0 up, at most
  // one per column), then EndRow, which fills the columns no cell came for with nulls; or
  // DropRow, which takes back what the row wrote. Cells arrive in the database's code page,
  // converted here with the conversion given to TakeCells (none: bytes as they are).
  virtual bool TakesCells() const { return false; }
  virtual void TakeCells(const CellConversion *conversion) {
    conversion_ = conversion;
    asciiUnchanged_ = conversion == nullptr || conversion->asciiUnchanged();
  }
  virtual void WriteCell(size_t /*index*/, const Cell & /*cell*/) {}
  virtual bool EndRow(size_t /*cells*/) { return true; }
  virtual void DropRow() {}

 protected:
  // The text in the output's character set: itself when the conversion leaves it unchanged (as
  // it may every ASCII byte, when `ascii` says the text holds only those), else converted into a
  // buffer reused from cell to cell.
  std::string_view ToOutput(std::string_view text, bool ascii) {
    if ((ascii && asciiUnchanged_) || conversion_ == nullptr) return text;
    return conversion_->ToOutput(text, converted_);
  }

  std::string error_;

 private:
  const CellConversion *conversion_ = nullptr;
  bool asciiUnchanged_ = true;  // ASCII text comes out as it is
  std::string converted_;
};

}  // namespace qadb::host
