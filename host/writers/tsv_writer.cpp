/*
 * Writes rows as tab-separated lines straight into the shared output buffer. Each cell takes one
 * of two paths: bytes known to need neither conversion nor escaping are appended whole, and the
 * rest are converted and then escaped byte by byte. Begin stores the column count that EndRow
 * needs to pad short rows.
 */
#include "host/writers/tsv_writer.h"

#include "host/writers/byte_pieces.h"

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
      // 0 means the byte needs no escape.
      return 0;
  }
}

// Whether the text is ASCII with nothing to escape: one pass.
bool IsPlainTsvAscii(const char *data, size_t size) {
#if defined(__SSE2__)
  __m128i found = _mm_setzero_si128();
  ForEachPiece(data, size, [&found](__m128i v) {
    __m128i escapes = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    // A match sets its whole byte to 0xFF and a non-ASCII byte has its top bit set already, so the
    // one movemask after the loop, which gathers the top bits, detects both.
    found = _mm_or_si128(found, _mm_or_si128(escapes, v));  // the bytes' high bits too
  });
  return _mm_movemask_epi8(found) == 0;
#else
  for (size_t i = 0; i < size; ++i) {
    if (static_cast<unsigned char>(data[i]) >= 0x80 || EscapeOf(data[i]) != 0) return false;
  }
  return true;
#endif
}

}  // namespace

// Copies the runs between escaped bytes in one piece each: for a, tab, b it appends "a", puts a
// backslash and 't', moves start to 2 and appends "b" after the loop.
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
  // Closes the header as a finished row, so that the DropRow in Finish cannot take it back.
  RowDone();
  return true;
}

// A cell without its separator; inline in both callers, so a row costs one call.
[[gnu::always_inline]] inline void TsvWriter::PutCell(const Cell &cell) {
  if (cell.null) return;
  // A stored value (digits, '-', '.', ':') and the usual text go on as they are.
  if (asciiUnchanged() && (cell.kind != ValueKind::kText || IsPlainTsvAscii(cell.data, cell.size))) {
    out_.Append(cell.data, cell.size);
    return;
  }
  // Conversion comes before escaping, so the escapes are made on the bytes that are really
  // written.
  std::string_view text = ToOutput(cell);
  WriteValue(text.data(), text.size());
}

void TsvWriter::WriteCell(size_t index, const Cell &cell) {
  // The separator depends on the index alone, so a row's cells must arrive from 0 up without gaps.
  if (index > 0) out_.Put('\t');
  PutCell(cell);
}

void TsvWriter::WriteRow(const Cell *cells, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out_.Put('\t');
    PutCell(cells[i]);
  }
}

bool TsvWriter::EndRow(size_t cells) {
  // Each missing column adds its separator, but column 0 has none: with 3 columns, a row of 1 cell
  // gets two tabs, and so does a row of 0 cells.
  for (size_t i = cells; i < columns_; ++i) {
    if (i > 0) out_.Put('\t');
  }
  out_.Put('\n');
  return RowDone();
}

}  // namespace qadb::host
