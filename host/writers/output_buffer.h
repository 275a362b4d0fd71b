// A large output buffer over a C stream: writers append bytes, and the buffer goes to the stream
// in big writes. A failed write is remembered and reported by Flush.
// Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qadb::host {

class OutputBuffer {
 public:
  static constexpr size_t kDefaultSize = 1 << 20;

  explicit OutputBuffer(std::FILE *file, size_t size = kDefaultSize) : file_(file), buffer_(size) {}
  OutputBuffer(const OutputBuffer &) = delete;
  OutputBuffer &operator=(const OutputBuffer &) = delete;

  void Append(const char *data, size_t size) {
    if (size <= 32 && buffer_.size() - used_ >= 32) {  // most cells: no call to memcpy
      CopyShort(buffer_.data() + used_, data, size);
      used_ += size;
      return;
    }
    if (size > buffer_.size() - used_) {
      if (!MakeRoom(size)) {
        WriteOut(data, size);
        return;
      }
    }
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
  }
  void Put(char c) {
    if (used_ == buffer_.size()) MakeRoom(1);
    buffer_[used_++] = c;
  }

  // For a writer that knows how many bytes it will write at most: room for them at the pointer
  // returned, where it writes directly, then Commit with the end of what it wrote.
  char *Reserve(size_t size) {
    if (size > buffer_.size() - used_ && !MakeRoom(size)) buffer_.resize(used_ + size);
    return buffer_.data() + used_;
  }
  void Commit(const char *end) { used_ = static_cast<size_t>(end - buffer_.data()); }

  // Copies size bytes to `to` (which has room for them), up to 32 of them without a call.
  static void Copy(char *to, const char *from, size_t size) {
    if (size <= 32) {
      CopyShort(to, from, size);
    } else {
      std::memcpy(to, from, size);
    }
  }

  // For rows written a piece at a time: from HoldRows on, the bytes since the last RowDone stay
  // in the buffer (which grows for a row larger than itself), so DropRow can take them back.
  void HoldRows() {
    holding_ = true;
    rowStart_ = used_;
  }
  void RowDone() { rowStart_ = used_; }
  void DropRow() {
    if (holding_) used_ = rowStart_;
  }

  // For a stream that is a terminal: controls in the output (but tab and LF) are written escaped,
  // so a cell cannot send the terminal an escape sequence.
  void ShowControlsEscaped() { escapeControls_ = true; }

  // Writes what is buffered and flushes the stream; false when any write failed.
  bool Flush();
  bool failed() const { return failed_; }
  // The errno of the first failed write (0 if none, or if the stream did not say).
  int errorNumber() const { return errorNumber_; }

 private:
  // The first and the last n bytes of size (n <= size <= 2n): the two may overlap.
  template <size_t n>
  static void CopyEnds(char *to, const char *from, size_t size) {
    char head[n], tail[n];
    std::memcpy(head, from, n);
    std::memcpy(tail, from + size - n, n);
    std::memcpy(to, head, n);
    std::memcpy(to + size - n, tail, n);
  }
  // Up to 32 bytes as at most two loads and two stores.
  static void CopyShort(char *to, const char *from, size_t size) {
    if (size > 16) {
      CopyEnds<16>(to, from, size);
    } else if (size >= 8) {
      CopyEnds<8>(to, from, size);
    } else if (size >= 4) {
      CopyEnds<4>(to, from, size);
    } else if (size > 0) {
      char first = from[0], middle = from[size / 2], last = from[size - 1];
      to[0] = first;
      to[size / 2] = middle;
      to[size - 1] = last;
    }
  }
  void Drain();
  // Drains to fit `size` more bytes; false when they are to be written straight out instead.
  bool MakeRoom(size_t size);
  void WriteOut(const char *data, size_t size);

  std::FILE *file_;
  std::vector<char> buffer_;
  size_t used_ = 0;
  size_t rowStart_ = 0;  // while holding_: where the row being written begins
  bool holding_ = false;
  bool failed_ = false;
  int errorNumber_ = 0;
  bool escapeControls_ = false;
  std::string escaped_;
};

}  // namespace qadb::host
