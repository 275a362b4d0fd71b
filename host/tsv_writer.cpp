/*
 * Writes each row straight to the output buffer, escaping values as they pass. A failed write is
 * remembered by the buffer and reported by WriteRow or Finish, not by Begin.
 */
#include "host/tsv_writer.h"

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
    // Plain bytes are not copied singly: start marks the first one not yet written. For a, tab, b,
    // the tab sends out "a" and "\t", and the last Append sends "b".
    if (escape == 0) continue;
    out_.Append(data + start, i - start);
    out_.Put('\\');
    out_.Put(escape);
    start = i + 1;
  }
  out_.Append(data + start, size - start);
}

bool TsvWriter::Begin(const TableLayout &layout) {
  if (!header_) return true;
  for (size_t i = 0; i < layout.columns.size(); ++i) {
    if (i > 0) out_.Put('\t');
    WriteValue(layout.columns[i].data(), layout.columns[i].size());
  }
  out_.Put('\n');
  return true;
}

bool TsvWriter::WriteRow(std::span<const Cell> cells) {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out_.Put('\t');
    // The tab is written even before a null cell, so later values stay in their columns.
    if (!cells[i].null) WriteValue(cells[i].data, cells[i].size);
  }
  out_.Put('\n');
  return !out_.failed();
}

bool TsvWriter::Finish() {
  if (!out_.Flush()) error_ = "write failed";
  return !out_.failed();
}

}  // namespace qadb::host
