/*
 * Writes each row as a JSON object, pairing cells by position with the keys Begin escaped once;
 * Finish flushes the buffered output.
 */
#include "host/jsonl_writer.h"

#include "host/json_text.h"

namespace qadb::host {

bool JsonlWriter::Begin(const TableLayout &layout) {
  keys_.clear();
  for (const std::string &column : layout.columns) keys_.push_back(JsonString(column) + ":");
  return true;
}

bool JsonlWriter::WriteRow(std::span<const Cell> cells) {
  out_.Put('{');
  // The shorter side ends the row: two cells against three keys write two members.
  for (size_t i = 0; i < cells.size() && i < keys_.size(); ++i) {
    if (i > 0) out_.Put(',');
    out_.Append(keys_[i].data(), keys_[i].size());
    if (cells[i].null) {
      out_.Append("null", 4);
    } else {
      AppendJsonString(cells[i].text(), out_);
    }
  }
  out_.Append("}\n", 2);
  return !out_.failed();
}

bool JsonlWriter::Finish() {
  if (!out_.Flush()) error_ = "write failed";
  return !out_.failed();
}

}  // namespace qadb::host
