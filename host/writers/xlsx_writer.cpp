#include "host/writers/xlsx_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/database/display_words.h"
#include "host/platform/stderr_lock.h"
#include "host/platform/system_error.h"
#include "host/values/stored_value.h"
#include "host/writers/sheet_name.h"

namespace qadb::host {
namespace {

// libxlsxwriter does not look at the results of its writes to its temporary files: a full disk
// shows only in errno. A call that leaves one of these there has lost data.
bool LostWrite(int errnum) {
  return errnum == ENOSPC || errnum == EDQUOT || errnum == EFBIG || errnum == EIO || errnum == EROFS;
}

// Column widths come from the header and this many first records, looking at this many
// characters of each cell at most.
constexpr uint32_t kMeasuredRows = 100;
constexpr size_t kMeasuredCharacters = 100;

// The library calls that may report on stderr themselves ("[ERROR] ..." lines naming temporary
// files), made one at a time with the process's stderr sent nowhere meanwhile: qadb says what
// failed in its own words. They hold the stderr lock, so qadb's own messages wait for them
// instead of being lost. One at a time also because workbook_close stamps the workbook with
// gmtime, whose result is one static struct shared by every thread.
class QuietLibraryCall {
 public:
  QuietLibraryCall() : lock_(StderrLock()) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) close(nowhere);
    StderrSentNowhere().store(true);
    errno = 0;
  }
  ~QuietLibraryCall() {
    int errnum = errno;
    StderrSentNowhere().store(false);
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
    errno = errnum;
  }
  QuietLibraryCall(const QuietLibraryCall &) = delete;
  QuietLibraryCall &operator=(const QuietLibraryCall &) = delete;

 private:
  std::lock_guard<std::mutex> lock_;
  int saved_ = -1;
};

std::string Reason(const char *what) { return errno != 0 ? SystemError(what) : std::string(what); }

// A spreadsheet number is a binary double. A decimal of at most 15 significant digits survives
// the trip: the double nearest to it, written back with 16 significant digits (as the library
// does), is nearer to it than to any other such decimal, so every reader gets the digits back.
constexpr size_t kExactDigits = 15;

// The number format that shows a field as the database did (the decimal separator is the
// spreadsheet reader's own).
std::string NumberFormatOf(const Field &field, const DisplaySettings &settings, const std::string &symbol) {
  const FieldFormat &f = field.format;
  unsigned decimals = f.type == FieldType::kMoney ? settings.moneyDecimals : f.decimals;
  if (f.type == FieldType::kNumber && decimals > 7) return "General";  // as stored
  if (decimals > 30) decimals = 30;
  std::string number = f.grouped ? "#,##0" : "0";
  if (decimals > 0) number += "." + std::string(decimals, '0');
  if (f.type != FieldType::kMoney || (!settings.symbolBefore() && !settings.symbolAfter()) || symbol.empty())
    return number;
  std::string space = settings.symbolSpaced() ? " " : "";
  std::string literal = settings.symbolBefore() ? symbol + space : space + symbol;
  std::string quoted = "\"";
  for (char c : literal) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  quoted += "\"";
  return settings.symbolBefore() ? quoted + number : number + quoted;
}

// The database's date pattern in the spreadsheet's letters.
std::string DateFormatOf(uint8_t dateFormat) {
  std::string pattern = DatePattern(dateFormat);
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 5, "Month") == 0) {
      out += "mmmm";
      i += 4;
    } else if (pattern.compare(i, 3, "Mon") == 0) {
      out += "mmm";
      i += 2;
    } else {
      char c = pattern[i];
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  return out;
}

std::string TimeFormatOf(uint8_t timeFormat, bool seconds) {
  std::string s = seconds ? ":ss" : "";
  if (timeFormat == qaformat::kTwelveHourClock) return "h:mm" + s + " AM/PM";
  if (timeFormat == qaformat::kDotClock) return "h\\.mm" + s;
  return "h:mm" + s;
}

int Digits(std::string_view text, size_t at, size_t n) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
  return v;
}

}  // namespace

XlsxWorkbook::~XlsxWorkbook() {
  // A workbook never closed (a failed export) is freed without writing anything more.
  if (workbook_ != nullptr) lxw_workbook_free(workbook_);
}

namespace {

std::string Folded(std::string name) {
  for (char &c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name;
}

}  // namespace

bool XlsxWorkbook::Open(const std::string &path, Error *error) {
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  options.use_zip64 = LXW_TRUE;
  // Its temporary files (hundreds of MB for a large table) go beside the output, where the space
  // for the output is, not to TMPDIR; in a folder named after the output's temporary file, so
  // that one killed between creating and unlinking them leaves nothing that looks like output.
  if (!tmpFolder_.Create(path + ".d", error)) return false;
  options.tmpdir = const_cast<char *>(tmpFolder_.path().c_str());  // only read by the library
  QuietLibraryCall quiet;
  workbook_ = workbook_new_opt(path.c_str(), &options);
  if (workbook_ != nullptr) return true;
  *error = MakeError(ErrorKind::kWriteFailed, Reason("cannot create the workbook"));
  return false;
}

void XlsxWorkbook::Reserve(const std::vector<std::string> &names) {
  for (const std::string &name : names) reserved_.insert(Folded(name));
}

lxw_worksheet *XlsxWorkbook::AddSheet(const std::string &first, uint32_t number, Error *error) {
  std::string name = NumberedSheetName(first, number);
  // A table's first sheet has its reserved name; any other skips the names taken or reserved.
  while (used_.count(Folded(name)) != 0 || (number > 1 && reserved_.count(Folded(name)) != 0))
    name = NumberedSheetName(first, ++number);
  QuietLibraryCall quiet;
  lxw_worksheet *sheet = workbook_add_worksheet(workbook_, name.c_str());
  if (sheet == nullptr) {
    *error = MakeError(ErrorKind::kWriteFailed, Reason("cannot add a sheet"));
    return nullptr;
  }
  used_.insert(Folded(name));
  return sheet;
}

bool XlsxWorkbook::Close(Error *error) {
  lxw_error result;
  int errnum;
  {
    QuietLibraryCall quiet;
    result = workbook_close(workbook_);
    errnum = errno;
  }
  workbook_ = nullptr;  // closed (and freed) whatever the result
  if (LostWrite(errnum)) {
    *error = MakeError(ErrorKind::kWriteFailed, "write failed: " + SystemErrorText(errnum), errnum);
    return false;
  }
  if (result != LXW_NO_ERROR) {
    *error = MakeError(ErrorKind::kWriteFailed, lxw_strerror(result));
    return false;
  }
  return true;
}

XlsxWriter::~XlsxWriter() = default;

void XlsxWriter::SetSheetName(const std::string &table) { sheetName_ = SheetName(table, kFieldsSheet); }

bool XlsxWriter::NewSheet() {
  sheet_ = sheetName_.empty() ? book_->AddSheet("Sheet" + std::to_string(sheets_ + 1), 1, &error_)
                              : book_->AddSheet(sheetName_, sheets_ + 1, &error_);
  if (sheet_ == nullptr) return false;
  ++sheets_;
  sheetList_.push_back(sheet_);
  // Later sheets get the widths measured on the first; the first gets them once measured.
  if (sheets_ > 1) {
    EndMeasuring();
    SetWidths(sheet_);
  }
  row_ = 0;
  if (!header_) return true;
  worksheet_freeze_panes(sheet_, 1, 0);
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (!measured_) Measure(i, columns_[i].data(), columns_[i].size());
    if (!WriteText(0, static_cast<uint16_t>(i), columns_[i].data(), columns_[i].size())) return false;
  }
  row_ = 1;
  return true;
}

void XlsxWriter::Measure(size_t column, const char *data, size_t size) {
  if (column >= widths_.size()) return;
  // Characters up to the first line end: a cell shows its first line.
  const char *end = static_cast<const char *>(std::memchr(data, '\n', size));
  size_t bytes = end != nullptr ? static_cast<size_t>(end - data) : size;
  size_t characters = 0;
  for (size_t i = 0; i < bytes && characters < kMeasuredCharacters; ++i) {
    if ((static_cast<unsigned char>(data[i]) & 0xC0) != 0x80) ++characters;
  }
  widths_[column] = std::max(widths_[column], characters);
}

void XlsxWriter::EndMeasuring() {
  if (measured_) return;
  measured_ = true;
  if (!sheetList_.empty()) SetWidths(sheetList_.front());
}

void XlsxWriter::SetWidths(lxw_worksheet *sheet) {
  for (size_t i = 0; i < widths_.size(); ++i) {
    auto column = static_cast<lxw_col_t>(i);
    errno = 0;
    if (!Check(worksheet_set_column(sheet, column, column, ColumnWidth(widths_[i]), nullptr)))
      return;  // Finish reports it
  }
}

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "_xHHHH_" at i: what a spreadsheet reads as the escape of one character, so a text holding it
// literally must have its '_' escaped in turn. "_xHHHH" before a control character is one too:
// the library writes the control as "_x0001_", whose '_' closes the look-alike.
bool EscapeLookalikeAt(std::string_view text, size_t i) {
  return i + 7 <= text.size() && text[i] == '_' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
         IsHex(text[i + 2]) && IsHex(text[i + 3]) && IsHex(text[i + 4]) && IsHex(text[i + 5]) &&
         (text[i + 6] == '_' || static_cast<unsigned char>(text[i + 6]) < 0x20);
}

// The bytes of the longest prefix that is at most kCellCharacters characters once each escape
// look-alike has its '_' escaped (six characters more): libxlsxwriter refuses a longer text.
size_t CellPrefixBytes(std::string_view text) {
  // Even escaped throughout (13 characters for every 7), a text this short fits.
  if (text.size() <= kCellCharacters / 2) return text.size();
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a character
    size_t cost = EscapeLookalikeAt(text, i) ? 7 : 1;
    if (characters + cost > kCellCharacters) return i;
    characters += cost;
  }
  return text.size();
}

bool HasEscapeLookalike(std::string_view text) {
  for (size_t i = text.find('_'); i != std::string_view::npos; i = text.find('_', i + 1)) {
    if (EscapeLookalikeAt(text, i)) return true;
  }
  return false;
}

}  // namespace

bool XlsxWriter::WriteText(uint32_t row, uint16_t column, const char *data, size_t size, lxw_format *format) {
  // libxlsxwriter takes NUL-terminated texts and escapes the other controls itself; XML holds no
  // NUL at all, so those are left out (and counted) first: what is left is what the look-alikes
  // and the cut are found in.
  std::string_view text(data, size);
  std::string withoutNuls;
  if (std::memchr(data, '\0', size) != nullptr) {
    ++droppedNuls_;
    withoutNuls.reserve(size);
    for (char c : text) {
      if (c != '\0') withoutNuls += c;
    }
    text = withoutNuls;
  }
  size_t keep = CellPrefixBytes(text);
  if (keep < text.size()) ++cutCells_;
  bool copied = text.data() != data;
  text = text.substr(0, keep);
  if (copied || keep < size || HasEscapeLookalike(text)) {
    scratch_.clear();
    for (size_t i = 0; i < text.size(); ++i) {
      if (EscapeLookalikeAt(text, i)) scratch_ += "_x005F";
      scratch_ += text[i];
    }
    data = scratch_.c_str();
    keep = scratch_.size();
  }
  // Without the wrap style a spreadsheet shows a text's lines as one, over the cells beside it.
  if (std::memchr(data, '\n', keep) != nullptr || std::memchr(data, '\r', keep) != nullptr)
    format = wrapFormat_;
  errno = 0;
  return Check(worksheet_write_string(sheet_, row, column, data, format));
}

// errno set to 0 before the call.
bool XlsxWriter::Check(int result) {
  if (LostWrite(errno)) {
    SetError("write failed: " + SystemErrorText(errno), errno);
    return false;
  }
  if (result == LXW_NO_ERROR) return true;
  SetError(lxw_strerror(static_cast<lxw_error>(result)));
  return false;
}

// The cell's data is NUL-terminated at its size.
bool XlsxWriter::WriteValue(uint32_t row, uint16_t column, const Cell &cell) {
  std::string_view text = cell.text();
  errno = 0;
  switch (cell.kind) {
    case ValueKind::kInteger:
    case ValueKind::kDecimal: {
      if (SignificantDigits(text) > kExactDigits) break;  // more than a spreadsheet number holds: text
      double number = 0;
      std::from_chars(text.data(), text.data() + text.size(), number);
      lxw_format *format = column < formats_.size() ? formats_[column] : nullptr;
      return Check(worksheet_write_number(sheet_, row, column, number, format));
    }
    case ValueKind::kDate: {
      lxw_datetime date = {Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2), 0, 0, 0.0};
      // Before the spreadsheet's first day: the ISO text, on the side the dates are.
      if (date.year < 1900) return WriteText(row, column, cell.data, cell.size, earlyDateFormat_);
      return Check(worksheet_write_datetime(sheet_, row, column, &date, dateFormat_));
    }
    case ValueKind::kTime: {
      if (text[0] == '2' && text[1] == '4') break;  // the end of the day has no time of day: the text
      bool seconds = text.size() > 5;
      lxw_datetime time = {0,
                           0,
                           0,
                           Digits(text, 0, 2),
                           Digits(text, 3, 2),
                           seconds ? static_cast<double>(Digits(text, 6, 2)) : 0.0};
      return Check(worksheet_write_datetime(sheet_, row, column, &time, timeFormats_[seconds ? 1 : 0]));
    }
    case ValueKind::kText:
      break;
  }
  return WriteText(row, column, cell.data, cell.size);
}

bool XlsxWriter::Begin(const TableLayout &layout) {
  if (layout.columns.size() > 16384) {
    SetError("more than 16384 fields do not fit in a sheet");
    return false;
  }
  columns_ = layout.columns;
  fields_ = layout.fields;
  settings_ = layout.settings;
  symbol_ = layout.currencySymbol;
  stored_ = layout.storedValues;
  if (book_ == nullptr) {
    own_ = std::make_unique<XlsxWorkbook>();
    if (!own_->Open(path_, &error_)) return false;
    book_ = own_.get();
  }
  workbook_ = book_->get();
  formats_.assign(columns_.size(), nullptr);
  widths_.assign(columns_.size(), 0);
  for (size_t i = 0; stored_ && i < fields_.size(); ++i) {
    FieldType type = fields_[i].format.type;
    if (type != FieldType::kNumber && type != FieldType::kMoney) continue;
    formats_[i] = workbook_add_format(workbook_);
    if (formats_[i] == nullptr) return NoFormat();
    format_set_num_format(formats_[i], NumberFormatOf(fields_[i], settings_, symbol_).c_str());
  }
  dateFormat_ = workbook_add_format(workbook_);
  if (dateFormat_ == nullptr) return NoFormat();
  format_set_num_format(dateFormat_, DateFormatOf(settings_.dateFormat).c_str());
  wrapFormat_ = workbook_add_format(workbook_);
  earlyDateFormat_ = workbook_add_format(workbook_);
  if (wrapFormat_ == nullptr || earlyDateFormat_ == nullptr) return NoFormat();
  format_set_text_wrap(wrapFormat_);
  format_set_align(earlyDateFormat_, LXW_ALIGN_RIGHT);
  for (int seconds = 0; seconds < 2; ++seconds) {
    timeFormats_[seconds] = workbook_add_format(workbook_);
    if (timeFormats_[seconds] == nullptr) return NoFormat();
    format_set_num_format(timeFormats_[seconds], TimeFormatOf(settings_.timeFormat, seconds == 1).c_str());
  }
  return NewSheet();
}

bool XlsxWriter::EndRow(size_t /*cells*/) {
  bool ok = row_ < rowsPerSheet_ || NewSheet();
  for (size_t i = 0; ok && i < held_.size(); ++i) {
    Cell cell = held_.at(i);
    if (cell.null || cell.size == 0) continue;  // an empty cell is no cell in a sheet
    if (!measured_) Measure(i, cell.data, cell.size);
    ok = WriteValue(row_, static_cast<uint16_t>(i), cell);
  }
  held_.Clear();
  ++row_;
  if (!measured_ && ++measuredRows_ == kMeasuredRows) EndMeasuring();
  return ok;
}

// A last sheet that says what each column is: the field's name, its type and how the database
// showed it.
bool XlsxWriter::DescribeFields() {
  // In a workbook of several tables each has its own, in its order: qadb_fields (2) and on.
  lxw_worksheet *sheet = book_->AddSheet(kFieldsSheet, 1, &error_);
  if (sheet == nullptr) return false;
  sheet_ = sheet;
  const char *heads[] = {"position", "column", "field", "type", "display", "alignment"};
  for (uint16_t c = 0; c < 6; ++c) {
    if (!Check(worksheet_write_string(sheet, 0, c, heads[c], nullptr))) return false;
  }
  for (size_t i = 0; i < fields_.size(); ++i) {
    auto row = static_cast<uint32_t>(i + 1);
    std::string texts[] = {columns_[i], fields_[i].name, TypeWords(fields_[i].format),
                           DisplayWords(fields_[i].format, settings_, symbol_)};
    bool ok = Check(worksheet_write_number(sheet, row, 0, fields_[i].position, nullptr)) &&
              Check(worksheet_write_number(sheet, row, 5, fields_[i].alignment, nullptr));
    for (uint16_t c = 0; ok && c < 4; ++c) {
      if (!texts[c].empty())
        ok = WriteText(row, static_cast<uint16_t>(c + 1), texts[c].data(), texts[c].size());
    }
    if (!ok) return false;
  }
  return true;
}

bool XlsxWriter::NoFormat() {
  SetError("cannot add a cell format (out of memory)");
  return false;
}

bool XlsxWriter::Finish() {
  EndMeasuring();
  if (error_.failed()) return false;  // a column width that could not be set
  if (!DescribeFields()) return false;
  // A shared workbook is closed by its owner once every table is in it.
  return own_ == nullptr || own_->Close(&error_);
}

std::vector<std::string> XlsxWriter::Warnings() const {
  auto count = [](uint64_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::vector<std::string> warnings;
  if (cutCells_ > 0) {
    warnings.push_back(count(cutCells_, "cell was", "cells were") + " cut to " +
                       std::to_string(kCellCharacters) + " characters, the most a spreadsheet cell holds");
  }
  if (droppedNuls_ > 0) {
    warnings.push_back(count(droppedNuls_, "cell held", "cells held") +
                       " a NUL byte, which a spreadsheet cell cannot hold; written without it");
  }
  return warnings;
}

}  // namespace qadb::host
