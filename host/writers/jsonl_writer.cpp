#include "host/writers/jsonl_writer.h"

#include "host/writers/json_text.h"

namespace qadb::host {

bool JsonlWriter::Begin(const TableLayout &layout) {
  keys_.clear();
  for (const std::string &column : layout.columns) keys_.push_back(JsonString(column) + ":");
  RowDone();
  return true;
}

// One "key":value member, the brace or comma before it included.
void JsonlWriter::WriteMember(size_t index, const Cell &cell, std::string_view text) {
  out_.Put(index > 0 ? ',' : '{');
  out_.Append(keys_[index].data(), keys_[index].size());
  if (cell.null) {
    out_.Append("null", 4);
  } else if (IsNumber(cell.kind)) {
    out_.Append(text.data(), text.size());  // a stored number's exact digits, valid JSON as they are
  } else {
    AppendJsonString(text, out_);
  }
}

void JsonlWriter::WriteCell(size_t index, const Cell &cell) {
  if (index < keys_.size()) WriteMember(index, cell, cell.null ? std::string_view() : ToOutput(cell));
}

bool JsonlWriter::EndRow(size_t cells) {
  if (keys_.empty()) out_.Put('{');  // else the first member brought it
  for (size_t i = cells; i < keys_.size(); ++i) WriteMember(i, Cell{}, {});
  out_.Append("}\n", 2);
  return RowDone();
}

}  // namespace qadb::host
