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
    if (conversion_ != nullptr) field.name = std::string(conversion_->ToOutput(field.name, scratch));
    names.push_back(field.name);
  }
  layout.columns = MakeColumnNames(names);
  CompleteLayout(layout);
  columns_ = layout.columns;
  began_ = writer_.Begin(layout);
  if (!began_) failed_ = true;
}

bool WriterStage::OnRowEnd(size_t cells, uint32_t blockPos) {
  if (failed_) return false;
  bool ok = writer_.EndRow(cells);
  ++rows_;
  RowWritten(blockPos);
  if (!ok) {
    failed_ = true;
    return false;
  }
  return !limit_ || rows_ < *limit_;
}

}  // namespace qadb::host
