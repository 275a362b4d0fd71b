#include "host/writers/csv_writer.h"

#include <cstdint>
#include <cstring>

#include "host/writers/byte_pieces.h"

namespace qadb::host {
namespace {

// What one pass over a value finds: whether it needs quotes, and whether it is all ASCII (which
// the code pages here leave unchanged).
struct ValueScan {
  bool quote;
  bool ascii;
};

#if defined(__SSE2__)
// Sixteen bytes: a mask of those that call for quotes, and one of those at 0x80 and above.
inline void Scan16(__m128i v, unsigned &special, unsigned &high) {
  __m128i hits = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
  special |= static_cast<unsigned>(_mm_movemask_epi8(hits));
  high |= static_cast<unsigned>(_mm_movemask_epi8(v));
}

ValueScan ScanValue(const char *data, size_t size) {
  unsigned special = 0;
  unsigned high = 0;
  ForEachPiece(data, size, [&](__m128i v) { Scan16(v, special, high); });
  return {special != 0, high == 0};
}
#else
// Whether any of the eight bytes of word equals c.
bool HasByte(uint64_t word, char c) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
  return ((x - kOnes) & ~x & (kOnes << 7)) != 0;
}

// Eight bytes at a time; the last few go through a zeroed word.
ValueScan ScanValue(const char *data, size_t size) {
  bool quote = false;
  uint64_t seen = 0;
  for (size_t i = 0; i < size && !quote; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, data + i, size - i < 8 ? size - i : 8);
    seen |= word;
    quote = HasByte(word, ',') || HasByte(word, '"') || HasByte(word, '\n') || HasByte(word, '\r');
  }
  if (quote) {  // the rest still decides whether it is ASCII
    for (size_t i = 0; i < size; ++i) seen |= static_cast<unsigned char>(data[i]);
  }
  return {quote, (seen & 0x8080808080808080ull) == 0};
}
#endif

}  // namespace

std::optional<CsvDialect::Quote> CsvQuoteFromName(const std::string &name) {
  if (name == "minimal") return CsvDialect::Quote::kMinimal;
  if (name == "all") return CsvDialect::Quote::kAll;
  if (name == "nonnumeric") return CsvDialect::Quote::kNonnumeric;
  return std::nullopt;
}

std::optional<char> CsvDelimiterFromName(const std::string &given) {
  if (given == "tab" || given == "\\t") return '\t';
  if (given.size() != 1 || static_cast<unsigned char>(given[0]) >= 0x80) return std::nullopt;
  char c = given[0];
  if (c == '"' || c == '\r' || c == '\n') return std::nullopt;
  return c;
}

void CsvWriter::WriteInDialect(std::string_view text, bool null, bool number) {
  if (null) {
    if (dialect_.null) out_.Append(dialect_.null->data(), dialect_.null->size());
    return;
  }
  bool quote = text.empty() || dialect_.quote == CsvDialect::Quote::kAll ||
               (dialect_.quote == CsvDialect::Quote::kNonnumeric && !number) ||
               (dialect_.null && text == *dialect_.null);
  for (size_t i = 0; i < text.size() && !quote; ++i) {
    char c = text[i];
    quote = c == dialect_.delimiter || c == '"' || c == '\n' || c == '\r';
  }
  if (!quote) {
    out_.Append(text.data(), text.size());
    return;
  }
  out_.Put('"');
  for (char c : text) {
    if (c == '"') out_.Put('"');
    out_.Put(c);
  }
  out_.Put('"');
}

void CsvWriter::WriteValue(const char *data, size_t size) {
  if (size == 0) {
    out_.Append("\"\"", 2);
    return;
  }
  WriteScanned(data, size, ScanValue(data, size).quote);
}

void CsvWriter::WriteScanned(const char *data, size_t size, bool quote) {
  if (!quote) {
    out_.Append(data, size);
    return;
  }
  out_.Put('"');
  const char *start = data;
  const char *end = data + size;
  for (const void *found; (found = std::memchr(start, '"', static_cast<size_t>(end - start))) != nullptr;) {
    const char *at = static_cast<const char *>(found);
    out_.Append(start, static_cast<size_t>(at + 1 - start));  // the quote itself, then once more
    out_.Put('"');
    start = at + 1;
  }
  out_.Append(start, static_cast<size_t>(end - start));
  out_.Put('"');
}

bool CsvWriter::Begin(const TableLayout &layout) {
  columns_ = layout.columns.size();
  if (!usual_) {
    if (dialect_.bom) out_.Append("\xEF\xBB\xBF", 3);
    for (size_t i = 0; header_ && i < layout.columns.size(); ++i) {
      if (i > 0) out_.Put(dialect_.delimiter);
      WriteInDialect(layout.columns[i], false, false);
    }
    if (header_) EndLine();
    out_.RowDone();
    return true;
  }
  if (header_) {
    for (size_t i = 0; i < layout.columns.size(); ++i) {
      if (i > 0) out_.Put(',');
      WriteValue(layout.columns[i].data(), layout.columns[i].size());
    }
    out_.Put('\n');
  }
  out_.RowDone();
  return true;
}

// A cell without its separator. Inline in both callers, so a row costs one call.
[[gnu::always_inline]] inline void CsvWriter::PutCell(const Cell &cell) {
  if (cell.null) return;
  if (cell.size == 0) {
    out_.Append("\"\"", 2);
    return;
  }
  // A stored value (digits, '-', '.', ':') never needs quotes: it goes on without a look.
  if (cell.kind != ValueKind::kText && asciiUnchanged()) {
    out_.Append(cell.data, cell.size);
    return;
  }
  // One pass finds both whether the value needs quotes and whether the code page changes it;
  // converted bytes are checked again.
  ValueScan scan = ScanValue(cell.data, cell.size);
  if (scan.ascii && asciiUnchanged() && !scan.quote) {  // the usual text
    out_.Append(cell.data, cell.size);
    return;
  }
  std::string_view text = ToOutput(cell.text(), scan.ascii);
  if (text.data() != cell.data) scan = ScanValue(text.data(), text.size());
  WriteScanned(text.data(), text.size(), scan.quote);
}

void CsvWriter::WriteCell(size_t index, const Cell &cell) {
  if (!usual_) {
    if (index > 0) out_.Put(dialect_.delimiter);
    WriteInDialect(cell.null ? std::string_view() : ToOutput(cell), cell.null, IsNumber(cell.kind));
    return;
  }
  if (index > 0) out_.Put(',');
  PutCell(cell);
}

// The usual row goes into the buffer in one reservation: as long as each cell is null, empty, a
// stored value or an ASCII text with nothing to quote, its bytes are copied as they are. At the
// first other cell the rest of the row goes cell by cell.
void CsvWriter::WriteRow(const Cell *cells, size_t count) {
  if (!usual_) {
    for (size_t i = 0; i < count; ++i) WriteCell(i, cells[i]);
    return;
  }
  size_t most = count;
  for (size_t i = 0; i < count; ++i) most += cells[i].size + 2;
  char *at = out_.Reserve(most);
  bool plainAscii = asciiUnchanged();
  for (size_t i = 0; i < count; ++i) {
    const Cell &cell = cells[i];
    if (i > 0) *at++ = ',';
    if (cell.null) continue;
    if (cell.size == 0) {
      at[0] = '"';
      at[1] = '"';
      at += 2;
      continue;
    }
    if (plainAscii && cell.kind == ValueKind::kText) {
      ValueScan scan = ScanValue(cell.data, cell.size);
      plainAscii = scan.ascii && !scan.quote;
    }
    if (!plainAscii) {
      out_.Commit(at);
      PutCell(cell);
      for (size_t j = i + 1; j < count; ++j) {
        out_.Put(',');
        PutCell(cells[j]);
      }
      return;
    }
    OutputBuffer::Copy(at, cell.data, cell.size);
    at += cell.size;
  }
  out_.Commit(at);
}

bool CsvWriter::EndRow(size_t cells) {
  if (!usual_) {
    for (size_t i = cells; i < columns_; ++i) {
      if (i > 0) out_.Put(dialect_.delimiter);
      WriteInDialect({}, true, false);
    }
    EndLine();
    return RowDone();
  }
  for (size_t i = cells; i < columns_; ++i) {
    if (i > 0) out_.Put(',');
  }
  out_.Put('\n');
  return RowDone();
}

}  // namespace qadb::host
