#include "host/writers/xlsx_writer.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <mutex>

#include "host/output/system_error.h"

namespace qadb::host {
namespace {

// libxlsxwriter does not look at the results of its writes to its temporary files: a full disk
// shows only in errno. A call that leaves one of these there has lost data.
bool LostWrite(int errnum) {
  return errnum == ENOSPC || errnum == EDQUOT || errnum == EFBIG || errnum == EIO || errnum == EROFS;
}

// workbook_close stamps the workbook with gmtime, whose result is one static struct shared by
// every thread: one close at a time.
std::mutex closing;

std::string DirectoryOf(const std::string &path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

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
  if (keep < size) ++cutCells_;
  scratch_.assign(data, keep);  // libxlsxwriter takes NUL-terminated texts
  errno = 0;
  lxw_error result = worksheet_write_string(sheet_, row, column, scratch_.c_str(), nullptr);
  if (LostWrite(errno)) {
    error_ = "write failed: " + SystemErrorText(errno);
    return false;
  }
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
  // Its temporary files (hundreds of MB for a large table) go beside the output, where the space
  // for the output is, not to TMPDIR.
  tmpdir_ = DirectoryOf(path_);
  options.tmpdir = tmpdir_.data();
  workbook_ = workbook_new_opt(path_.c_str(), &options);
  if (workbook_ == nullptr) {
    error_ = "cannot create the workbook";
    return false;
  }
  return NewSheet();
}

bool XlsxWriter::WriteRow(std::span<const Cell> cells) {
  if (row_ >= rowsPerSheet_ && !NewSheet()) return false;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].null || cells[i].size == 0) continue;  // an empty cell is no cell in a sheet
    if (!WriteText(row_, static_cast<uint16_t>(i), cells[i].data, cells[i].size)) return false;
  }
  ++row_;
  return true;
}

bool XlsxWriter::Finish() {
  lxw_error result;
  int errnum;
  {
    std::lock_guard<std::mutex> lock(closing);
    errno = 0;
    result = workbook_close(workbook_);
    errnum = errno;
  }
  workbook_ = nullptr;  // closed (and freed) whatever the result
  if (LostWrite(errnum)) {
    error_ = "write failed: " + SystemErrorText(errnum);
    return false;
  }
  if (result != LXW_NO_ERROR) {
    error_ = lxw_strerror(result);
    return false;
  }
  return true;
}

}  // namespace qadb::host
