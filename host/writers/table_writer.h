// One output format. A writer receives the column names (Begin), then the records as the filter
// delivers them: WriteCell for the cells of a row in order (index 0 up, at most one per column;
// a cell's bytes are valid only during the call), then EndRow with the number of cells the row
// had, the columns after them being null. A row never ended (the reading stopped in the middle of
// a record) is not written. Finish completes the output. Cells arrive in the database's code
// page and are converted with the conversion given to SetConversion (none: bytes as they are);
// the column names arrive already converted. Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/table/cell_conversion.h"
#include "host/table/error.h"
#include "host/table/table.h"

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
  void SetConversion(const CellConversion *conversion) {
    conversion_ = conversion;
    asciiUnchanged_ = conversion == nullptr || conversion->asciiUnchanged();
  }
  // Begin, EndRow and Finish return false on a failure, described by error(); a failed WriteCell
  // is reported by the EndRow that follows it.
  virtual bool Begin(const TableLayout &layout) = 0;
  virtual void WriteCell(size_t index, const Cell &cell) = 0;
  // The cells of a row at once, from index 0: what WriteCell would be given one by one.
  virtual void WriteRow(const Cell *cells, size_t count) {
    for (size_t i = 0; i < count; ++i) WriteCell(i, cells[i]);
  }
  virtual bool EndRow(size_t cells) = 0;
  virtual bool Finish() = 0;
  // After Finish: what the output had to change to hold the records, one line each.
  virtual std::vector<std::string> Warnings() const { return {}; }
  const Error &error() const { return error_; }

 protected:
  // The text in the output's character set: itself when the conversion leaves it unchanged (as
  // it may every ASCII byte, when `ascii` says the text holds only those), else converted into a
  // buffer reused from cell to cell.
  std::string_view ToOutput(std::string_view text, bool ascii = false) {
    if ((ascii && asciiUnchanged_) || conversion_ == nullptr) return text;
    return conversion_->ToOutput(text, converted_);
  }
  // A cell's text so: a stored value of a typed field is ASCII (digits, '-', '.', ':').
  std::string_view ToOutput(const Cell &cell) { return ToOutput(cell.text(), cell.kind != ValueKind::kText); }
  // Whether text of only ASCII bytes comes out as it is (then so does every stored value).
  bool asciiUnchanged() const { return asciiUnchanged_; }

  // A failure, a write failure unless said otherwise.
  void SetError(std::string detail, int errorNumber = 0, ErrorKind kind = ErrorKind::kWriteFailed) {
    error_ = MakeError(kind, std::move(detail), errorNumber);
  }

  Error error_;

 private:
  const CellConversion *conversion_ = nullptr;
  bool asciiUnchanged_ = true;  // ASCII text comes out as it is
  std::string converted_;
};

}  // namespace qadb::host
