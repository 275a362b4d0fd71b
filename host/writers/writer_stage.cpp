/*
 * Turns the field list into the writer's layout, optionally narrowed to chosen columns, and closes
 * each record on the writer. Choose must run before OnFields, which resolves the request into
 * picks_. With a choice made, cells wait in held_ until OnRowEnd hands them over in the requested
 * order. A failure sets failed_, after which cells are ignored and OnRowEnd stops the reading.
 */
#include "host/writers/writer_stage.h"

#include <string>

#include "host/writers/column_names.h"

namespace qadb::host {

WriterStage::WriterStage(TableWriter &writer, const CellConversion *conversion, std::optional<uint64_t> limit)
    : writer_(writer), conversion_(conversion), limit_(limit) {
  writer_.SetConversion(conversion);
}

void WriterStage::OnFields(const std::vector<Field> &fields) {
  TableLayout layout;
  layout.fields = fields;
  std::vector<std::string> names;
  std::string scratch;
  for (Field &field : layout.fields) {
    // Converted before MakeColumnNames, so that names are made unique as they will appear in the
    // output. The result is copied because scratch is reused for the next field.
    if (conversion_ != nullptr) field.name = std::string(conversion_->ToOutput(field.name, scratch));
    names.push_back(field.name);
  }
  layout.columns = MakeColumnNames(names);
  CompleteLayout(layout);
  columns_ = layout.columns;
  if (!asked_.empty()) {
    // Names as the columns are named (the unique, styled names), else positions from 1.
    TableLayout picked = layout;
    picked.columns.clear();
    picked.fields.clear();
    for (const std::string &name : asked_) {
      size_t at = 0;
      while (at < layout.columns.size() && layout.columns[at] != name) ++at;
      bool digits = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
      // A name match wins, so a column called "2" hides position 2. Fewer than 10 digits keeps
      // stoul in range, and "0" wraps to the largest size_t, which the check below rejects.
      if (at == layout.columns.size() && digits && name.size() < 10) at = std::stoul(name) - 1;
      if (at >= layout.columns.size()) {
        std::string all;
        for (const std::string &column : layout.columns) all += (all.empty() ? "" : ", ") + column;
        choiceError_ = MakeError(ErrorKind::kUsage, "no column " + name + " (the columns: " + all + ")");
        failed_ = true;
        return;
      }
      picks_.push_back(at);
      picked.columns.push_back(layout.columns[at]);
      picked.fields.push_back(layout.fields[at]);
    }
    layout = std::move(picked);
    chosen_ = true;
  }
  began_ = writer_.Begin(layout);
  if (!began_) failed_ = true;
}

void WriterStage::Choose(std::vector<std::string> columns, uint64_t offset) {
  asked_ = std::move(columns);
  offset_ = offset;
}

bool WriterStage::OnRowEnd(size_t cells, uint32_t blockPos) {
  if (failed_) return false;
  // seen_ moves only at a record's end, so skipping() gives one answer for all its cells. With an
  // offset of 2, the third record is met with seen_ at 2 and is the first written.
  if (skipping()) {
    ++seen_;
    return true;
  }
  ++seen_;
  if (chosen_) {
    for (size_t k = 0; k < picks_.size(); ++k) {
      Cell cell = held_.at(picks_[k]);
      writer_.WriteCell(k, cell);
    }
    held_.Clear();
    // Every picked column has just been written, so the writer has none left to fill as null.
    cells = picks_.size();
  }
  bool ok = writer_.EndRow(cells);
  ++rows_;
  RowWritten(blockPos);
  if (!ok) {
    failed_ = true;
    return false;
  }
  // Written rows alone count here, so skipped records use up none of the limit.
  return !limit_ || rows_ < *limit_;
}

}  // namespace qadb::host
