#include "host/writers/jsonl_writer.h"

#include "host/writers/json_text.h"

namespace qadb::host {

bool JsonlWriter::Begin(const TableLayout &layout) {
  keys_.clear();
  for (const std::string &column : layout.columns) keys_.push_back(JsonString(column) + ":");
  if (array_) out_.Put('[');
  RowDone();
  return true;
}

// A record's object begins; in an array, on a line of its own after the one before and a comma.
void JsonlWriter::OpenObject() {
  if (array_) out_.Append(anyRow_ ? ",\n" : "\n", anyRow_ ? 2 : 1);
  out_.Put('{');
}

// The brace or comma before a member, and its "key":.
void JsonlWriter::WriteKey(size_t index) {
  if (index > 0) {
    out_.Put(',');
  } else {
    OpenObject();
  }
  out_.Append(keys_[index].data(), keys_[index].size());
}

// Inline in both callers, so a row costs one call.
[[gnu::always_inline]] inline void JsonlWriter::PutCell(size_t index, const Cell &cell) {
  if (index >= keys_.size()) return;
  WriteKey(index);
  if (cell.null) {
    out_.Append("null", 4);
    return;
  }
  // A stored value (digits, '-', '.', ':') and the usual text, ASCII with nothing to escape, go
  // on as they are, found so in one pass.
  if (asciiUnchanged() && (cell.kind != ValueKind::kText || IsPlainJsonAscii(cell.text()))) {
    if (IsNumber(cell.kind)) {  // a stored number's exact digits, valid JSON as they are
      out_.Append(cell.data, cell.size);
      return;
    }
    out_.Put('"');
    out_.Append(cell.data, cell.size);
    out_.Put('"');
    return;
  }
  std::string_view text = ToOutput(cell);
  if (IsNumber(cell.kind)) {
    out_.Append(text.data(), text.size());
  } else {
    AppendJsonString(text, out_);
  }
}

void JsonlWriter::WriteCell(size_t index, const Cell &cell) { PutCell(index, cell); }

void JsonlWriter::WriteRow(const Cell *cells, size_t count) {
  for (size_t i = 0; i < count; ++i) PutCell(i, cells[i]);
}

bool JsonlWriter::EndRow(size_t cells) {
  if (keys_.empty()) OpenObject();  // else the first member brought it
  for (size_t i = cells; i < keys_.size(); ++i) {
    WriteKey(i);
    out_.Append("null", 4);
  }
  if (array_) {
    out_.Put('}');
    anyRow_ = true;
  } else {
    out_.Append("}\n", 2);
  }
  return RowDone();
}

bool JsonlWriter::Finish() {
  if (array_) {
    out_.DropRow();  // a row the reading never finished is not written
    out_.Append(anyRow_ ? "\n]\n" : "]\n", anyRow_ ? 3 : 2);
    RowDone();
  }
  return TextWriter::Finish();
}

}  // namespace qadb::host
