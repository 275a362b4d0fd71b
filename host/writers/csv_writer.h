// CSV as every qadb build writes it, byte for byte: a header row of the column names (unless
// turned off), LF line ends, a value quoted only when it holds ',', '"', CR or LF (quotes doubled),
// a null cell written as nothing and an empty text as "".
// Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <optional>
#include <string>

#include "host/writers/text_writer.h"

namespace qadb::host {

// Another CSV than the usual: the delimiter, which values are quoted, a text for null cells, CRLF
// line ends, a UTF-8 byte-order mark first (for spreadsheets that take a CSV without one as
// their own code page).
struct CsvDialect {
  enum class Quote { kMinimal, kAll, kNonnumeric };
  char delimiter = ',';
  // minimal: only what must be; all: every value (not a null cell, which stays unquoted so that it
  // reads back as no value); nonnumeric: every value but numbers.
  Quote quote = Quote::kMinimal;
  std::optional<std::string> null;  // a null cell's text; a value equal to it is quoted
  bool crlf = false;
  bool bom = false;
  bool usual() const { return delimiter == ',' && quote == Quote::kMinimal && !null && !crlf && !bom; }
};

// "minimal", "all", "nonnumeric"; nullopt for anything else.
std::optional<CsvDialect::Quote> CsvQuoteFromName(const std::string &name);
// A delimiter as given: one ASCII byte that cannot start or end a quoted value, or "tab" (or
// "\\t") for a tab.
std::optional<char> CsvDelimiterFromName(const std::string &given);

class CsvWriter : public TextWriter {
 public:
  CsvWriter(OutputBuffer &out, bool header, const CsvDialect &dialect = {})
      : TextWriter(out), header_(header), dialect_(dialect), usual_(dialect.usual()) {}
  bool Begin(const TableLayout &layout) override;
  void WriteCell(size_t index, const Cell &cell) override;
  void WriteRow(const Cell *cells, size_t count) override;
  bool EndRow(size_t cells) override;

 private:
  void PutCell(const Cell &cell);
  void WriteValue(const char *data, size_t size);
  void WriteScanned(const char *data, size_t size, bool quote);
  // The dialect's way, byte by byte (the usual CSV has its own fast path above).
  void WriteInDialect(std::string_view text, bool null, bool number);
  void EndLine() { dialect_.crlf ? out_.Append("\r\n", 2) : out_.Put('\n'); }
  bool header_;
  CsvDialect dialect_;
  bool usual_;
  size_t columns_ = 0;
};

}  // namespace qadb::host
