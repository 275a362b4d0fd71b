#include "host/writers/tsv_writer.h"

namespace qadb::host {
namespace {

char EscapeOf(char c) {
  switch (c) {
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\\':
      return '\\';
    default:
      return 0;
  }
}

}  // namespace

void TsvWriter::WriteValue(const char *data, size_t size) {
  size_t start = 0;
  for (size_t i = 0; i < size; ++i) {
    char escape = EscapeOf(data[i]);
    if (escape == 0) continue;
    out_.Append(data + start, i - start);
    out_.Put('\\');
    out_.Put(escape);
    start = i + 1;
  }
  out_.Append(data + start, size - start);
}

bool TsvWriter::Begin(const TableLayout &layout) {
  columns_ = layout.columns.size();
  if (header_) {
    for (size_t i = 0; i < layout.columns.size(); ++i) {
      if (i > 0) out_.Put('\t');
      WriteValue(layout.columns[i].data(), layout.columns[i].size());
    }
    out_.Put('\n');
  }
  RowDone();
  return true;
}

void TsvWriter::WriteCell(size_t index, const Cell &cell) {
  if (index > 0) out_.Put('\t');
  if (cell.null) return;
  std::string_view text = ToOutput(cell);
  WriteValue(text.data(), text.size());
}

bool TsvWriter::EndRow(size_t cells) {
  for (size_t i = cells; i < columns_; ++i) {
    if (i > 0) out_.Put('\t');
  }
  out_.Put('\n');
  return RowDone();
}

}  // namespace qadb::host
