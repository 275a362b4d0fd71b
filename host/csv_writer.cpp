/*
 * Turns a table into CSV text in the output buffer it was given: Begin writes the header row,
 * WriteRow one line per row, and Finish flushes what is still held. Column names and cells both go
 * through WriteValue, which scans the bytes first and copies them unchanged unless one needs
 * quoting. Begin belongs before the first row and Finish after the last.
 */
#include "host/csv_writer.h"

#include <cstdint>
#include <cstring>

namespace qadb::host {
namespace {

struct QuoteTable {
  bool special[256] = {};
  QuoteTable() {
    for (unsigned char c : {',', '"', '\n', '\r'}) special[c] = true;
  }
};
const QuoteTable kQuote;

// Whether any of the eight bytes of word equals c.
bool HasByte(uint64_t word, char c) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  // A byte equal to c becomes 0 in x, and taking 1 from it sets its top bit, which ~x lets
  // through: for ',' 0x2C ^ 0x2C = 0x00, then 0xFF & 0xFF & 0x80 = 0x80.
  uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
  return ((x - kOnes) & ~x & (kOnes << 7)) != 0;
}

// Eight bytes at a time, then the rest through the table.
bool NeedsQuotes(const char *data, size_t size) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    if (HasByte(word, ',') || HasByte(word, '"') || HasByte(word, '\n') || HasByte(word, '\r')) return true;
  }
  for (; i < size; ++i) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    if (kQuote.special[static_cast<unsigned char>(data[i])]) return true;
  }
  return false;
}

}  // namespace

void CsvWriter::WriteValue(const char *data, size_t size) {
  if (size == 0) {
    out_.Append("\"\"", 2);
    return;
  }
  if (!NeedsQuotes(data, size)) {
    out_.Append(data, size);
    return;
  }
  out_.Put('"');
  size_t start = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '"') {
      // For a"b this appends a" and one more quote, and the tail after the loop adds b.
      out_.Append(data + start, i + 1 - start);  // the quote itself, then once more
      out_.Put('"');
      start = i + 1;
    }
  }
  out_.Append(data + start, size - start);
  out_.Put('"');
}

bool CsvWriter::Begin(const TableLayout &layout) {
  if (!header_) return true;
  for (size_t i = 0; i < layout.columns.size(); ++i) {
    if (i > 0) out_.Put(',');
    WriteValue(layout.columns[i].data(), layout.columns[i].size());
  }
  out_.Put('\n');
  return true;
}

bool CsvWriter::WriteRow(std::span<const Cell> cells) {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out_.Put(',');
    if (!cells[i].null) WriteValue(cells[i].data, cells[i].size);
  }
  out_.Put('\n');
  return !out_.failed();
}

bool CsvWriter::Finish() {
  if (!out_.Flush()) error_ = "write failed";
  return !out_.failed();
}

}  // namespace qadb::host
