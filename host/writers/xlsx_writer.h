// A spreadsheet (xlsx) through libxlsxwriter in its constant-memory mode: a header row of the
// column names (unless turned off, else frozen so it stays in view), then one row per record;
// sheets named after the database, columns as wide as the texts of their first rows. Stored numbers are
// numeric cells with a number format that shows them as the database did, dates and times date and time
// cells; everything else is a text. A last sheet, qadb_fields, describes the columns. A table longer than a
// sheet goes on in further sheets, each with its own header row; a cell longer than a spreadsheet cell holds
// is cut, and the cuts are counted for a warning. A row's cells are held until its end, so that a row the
// reading never finished is not written.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "host/platform/atomic_output.h"
#include "host/writers/held_row.h"
#include "host/writers/utf8_cut.h"

typedef struct lxw_workbook lxw_workbook;
typedef struct lxw_worksheet lxw_worksheet;
typedef struct lxw_format lxw_format;

namespace qadb::host {

// The limits of a sheet and of a cell (in characters).
inline constexpr uint32_t kSheetRows = 1048576;
inline constexpr size_t kCellCharacters = 32767;
// The last sheet's name, which a table's sheets never take.
inline constexpr const char kFieldsSheet[] = "qadb_fields";

// The library's workbook, its temporary files and the names its sheets took. A workbook of one
// table belongs to its writer; one that several tables go into one after another (several
// databases into one file) to the caller, which closes it when all are in.
class XlsxWorkbook {
 public:
  XlsxWorkbook() = default;
  ~XlsxWorkbook();
  XlsxWorkbook(const XlsxWorkbook &) = delete;
  XlsxWorkbook &operator=(const XlsxWorkbook &) = delete;

  bool Open(const std::string &path, Error *error);
  // The tables' own (first) sheet names, made unique beforehand: no other sheet takes them.
  void Reserve(const std::vector<std::string> &names);
  // A sheet named NumberedSheetName(first, number), or the next number's where that name is
  // taken (compared without regard to letter case, as spreadsheets do).
  lxw_worksheet *AddSheet(const std::string &first, uint32_t number, Error *error);
  // Writes the workbook; it is freed whatever the result.
  bool Close(Error *error);
  lxw_workbook *get() const { return workbook_; }

 private:
  ScratchFolder tmpFolder_;  // libxlsxwriter's temporary files
  lxw_workbook *workbook_ = nullptr;
  std::set<std::string> reserved_;
  std::set<std::string> used_;
};

class XlsxWriter : public RowHoldingWriter {
 public:
  // shared: the workbook of several tables to add this one to; null for a workbook of its own.
  XlsxWriter(std::string path, bool header, uint32_t rowsPerSheet = kSheetRows,
             XlsxWorkbook *shared = nullptr)
      : path_(std::move(path)), header_(header), rowsPerSheet_(rowsPerSheet), book_(shared) {}
  ~XlsxWriter() override;
  bool Begin(const TableLayout &layout) override;
  bool EndRow(size_t cells) override;
  bool Finish() override;
  // The cells cut to kCellCharacters and those written without their NUL bytes.
  std::vector<std::string> Warnings() const override;

  // The first sheet's name comes from the table's (the database's) name, made valid; further
  // sheets are "NAME (2)" and on. Without one they are Sheet1, Sheet2 and on.
  void SetSheetName(const std::string &table);

  uint64_t cutCells() const { return cutCells_; }
  // Cells that held a NUL byte, which no spreadsheet cell can hold: written without it.
  uint64_t droppedNuls() const { return droppedNuls_; }
  uint32_t sheets() const { return sheets_; }

 private:
  bool NewSheet();
  bool NoFormat();
  // Column widths from the longest texts of the header and the first rows.
  void Measure(size_t column, const char *data, size_t size);
  void EndMeasuring();
  void SetWidths(lxw_worksheet *sheet);
  // data is NUL-terminated at size.
  // format: null for the default, or the cell's own (wrapped lines get wrapFormat_ regardless).
  bool WriteText(uint32_t row, uint16_t column, const char *data, size_t size, lxw_format *format = nullptr);
  bool WriteValue(uint32_t row, uint16_t column, const Cell &cell);
  bool DescribeFields();
  bool Check(int result);

  std::string path_;
  bool header_;
  uint32_t rowsPerSheet_;
  XlsxWorkbook *book_;                 // the shared workbook, or own_
  std::unique_ptr<XlsxWorkbook> own_;  // a workbook of this table alone
  std::vector<std::string> columns_;
  std::vector<Field> fields_;
  DisplaySettings settings_;
  std::string symbol_;
  bool stored_ = false;
  std::vector<lxw_format *> formats_;  // per column: the number format of a number or money field
  lxw_format *dateFormat_ = nullptr;
  lxw_format *wrapFormat_ = nullptr;       // a text with a line break: its lines wrapped in the cell
  lxw_format *earlyDateFormat_ = nullptr;  // a date before 1900, a text aligned as the dates are
  lxw_format *timeFormats_[2] = {nullptr, nullptr};  // without and with seconds
  lxw_workbook *workbook_ = nullptr;
  lxw_worksheet *sheet_ = nullptr;
  uint32_t sheets_ = 0;
  uint32_t row_ = 0;     // next row in the current sheet
  std::string scratch_;  // a cell cut short, NUL-terminated
  uint64_t cutCells_ = 0;
  std::string sheetName_;
  std::vector<size_t> widths_;              // per column: the most characters measured
  uint32_t measuredRows_ = 0;               // records measured so far
  bool measured_ = false;                   // the widths are set on the first sheet
  std::vector<lxw_worksheet *> sheetList_;  // the table's sheets
  uint64_t droppedNuls_ = 0;
};

}  // namespace qadb::host
