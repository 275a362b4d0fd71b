#include "host/writers/xlsx_writer.h"

#include <xlsxwriter.h>

namespace qadb::host {

size_t Utf8PrefixBytes(const char *data, size_t size, size_t maxCharacters) {
  size_t characters = 0;
  for (size_t i = 0; i < size; ++i) {
    // A byte that is not a continuation byte starts a character.
    if ((static_cast<unsigned char>(data[i]) & 0xC0) != 0x80) {
      if (characters == maxCharacters) return i;
      ++characters;
    }
  }
  return size;
}

XlsxWriter::~XlsxWriter() {
  // A workbook never closed (a failed export) is freed without writing anything more.
  if (workbook_ != nullptr) lxw_workbook_free(workbook_);
}

bool XlsxWriter::NewSheet() {
  std::string name = "Sheet" + std::to_string(sheets_ + 1);
  sheet_ = workbook_add_worksheet(workbook_, name.c_str());
  if (sheet_ == nullptr) {
    error_ = "cannot add a sheet";
    return false;
  }
  ++sheets_;
  row_ = 0;
  if (!header_) return true;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (!WriteText(0, static_cast<uint16_t>(i), columns_[i].data(), columns_[i].size())) return false;
  }
  row_ = 1;
  return true;
}

bool XlsxWriter::WriteText(uint32_t row, uint16_t column, const char *data, size_t size) {
  size_t keep = size <= kCellCharacters ? size : Utf8PrefixBytes(data, size, kCellCharacters);
  if (keep < size) {
    ++cutCells_;
    scratch_.assign(data, keep);  // libxlsxwriter takes NUL-terminated texts
    data = scratch_.c_str();
  }
  lxw_error result = worksheet_write_string(sheet_, row, column, data, nullptr);
  if (result != LXW_NO_ERROR) {
    error_ = lxw_strerror(result);
    return false;
  }
  return true;
}

bool XlsxWriter::Begin(const TableLayout &layout) {
  if (layout.columns.size() > 16384) {
    error_ = "more than 16384 fields do not fit in a sheet";
    return false;
  }
  columns_ = layout.columns;
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  options.use_zip64 = LXW_TRUE;
  workbook_ = workbook_new_opt(path_.c_str(), &options);
  if (workbook_ == nullptr) {
    error_ = "cannot create the workbook";
    return false;
  }
  return NewSheet();
}

bool XlsxWriter::EndRow(size_t /*cells*/) {
  bool ok = row_ < rowsPerSheet_ || NewSheet();
  for (size_t i = 0; ok && i < held_.size(); ++i) {
    Cell cell = held_.at(i);
    if (cell.null || cell.size == 0) continue;  // an empty cell is no cell in a sheet
    ok = WriteText(row_, static_cast<uint16_t>(i), cell.data, cell.size);
  }
  held_.Clear();
  ++row_;
  return ok;
}

bool XlsxWriter::Finish() {
  lxw_error result = workbook_close(workbook_);
  workbook_ = nullptr;  // closed (and freed) whatever the result
  if (result != LXW_NO_ERROR) {
    error_ = lxw_strerror(result);
    return false;
  }
  return true;
}

}  // namespace qadb::host
