// Reading CSV (RFC 4180) one record at a time from a file: fields separated by ',', optionally
// quoted with '"' (a doubled quote inside stands for one), records ended by LF or CRLF. Bytes are
// passed through unchanged, but for a UTF-8 byte-order mark at the start (as spreadsheets write),
// which is skipped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qadb::host {

class CsvReader {
 public:
  explicit CsvReader(std::FILE *file) : file_(file), buffer_(1 << 16) {}

  // Reads the next record into fields (reusing its strings). False at the end of the input or on
  // an error (then error() is not empty).
  bool Next(std::vector<std::string> &fields);
  const std::string &error() const { return error_; }
  uint64_t line() const { return line_; }
  // The line (1-based, as an editor counts) where the record last read begins.
  uint64_t recordLine() const { return recordLine_; }
  // True when the record last read was an empty line (no byte before its end, not even "").
  bool blankLine() const { return blankLine_; }

 private:
  int Get();
  int Peek();

  std::FILE *file_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  uint64_t line_ = 1;
  uint64_t recordLine_ = 0;
  bool started_ = false;
  bool blankLine_ = false;
  std::string error_;
};

}  // namespace qadb::host
