/*
 * Splits buffered file bytes into CSV fields with a small state machine. Next takes bytes through
 * Get, which counts newlines, while Peek refills the buffer and looks one byte ahead to recognise
 * CRLF and doubled quotes. End of input and errors stay set, so records are read in sequence until
 * Next returns false.
 */
#include "host/input/csv_reader.h"

namespace qadb::host {

int CsvReader::Peek() {
  if (pos_ == end_) {
    if (eof_) return EOF;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    pos_ = 0;
    if (end_ == 0) {
      eof_ = true;
      if (std::ferror(file_)) error_ = "read failed";
      return EOF;
    }
  }
  return static_cast<unsigned char>(buffer_[pos_]);
}

int CsvReader::Get() {
  int c = Peek();
  if (c != EOF) ++pos_;
  if (c == '\n') ++line_;
  return c;
}

bool CsvReader::Next(std::vector<std::string> &fields) {
  size_t count = 0;
  auto field = [&]() -> std::string & {
    if (count == fields.size()) fields.emplace_back();
    std::string &f = fields[count++];
    f.clear();
    return f;
  };
  if (Peek() == EOF) return false;
  if (!started_) {
    started_ = true;
    if (end_ - pos_ >= 3 && buffer_[pos_] == '\xEF' && buffer_[pos_ + 1] == '\xBB' &&
        buffer_[pos_ + 2] == '\xBF') {
      pos_ += 3;
      if (Peek() == EOF) return false;
    }
  }
  recordLine_ = line_;
  std::string *current = &field();
  bool quoted = false;
  bool afterQuote = false;  // a quoted field closed: only a separator or the line end may follow
  uint64_t startLine = line_;
  bool anyByte = false;
  for (;;) {
    int c = Get();
    // The CR of a CRLF is not counted, so a bare line end is blank while a line holding only "" is
    // not.
    if (c != EOF && c != '\n' && !(c == '\r' && Peek() == '\n')) anyByte = true;
    if (quoted) {
      if (c == EOF) {
        error_ = "line " + std::to_string(startLine) + ": a quoted field is never closed";
        return false;
      }
      if (c == '"') {
        if (Peek() == '"') {
          Get();
          current->push_back('"');
        } else {
          quoted = false;
          afterQuote = true;
        }
      } else {
        current->push_back(static_cast<char>(c));
      }
      continue;
    }
    if (c == EOF || c == '\n') break;
    if (c == '\r' && Peek() == '\n') continue;
    if (c == ',') {
      current = &field();
      afterQuote = false;
      continue;
    }
    if (afterQuote) {
      error_ = "line " + std::to_string(line_) + ": text after a closing quote";
      return false;
    }
    // A quote opens quoting only in an empty field: a"b keeps its quote as text.
    if (c == '"' && current->empty()) {
      quoted = true;
      continue;
    }
    current->push_back(static_cast<char>(c));
  }
  fields.resize(count);
  blankLine_ = !anyByte;
  // A read failure reaches the loop as EOF, so error_ keeps a cut-off record from passing as
  // complete.
  return error_.empty();
}

}  // namespace qadb::host
