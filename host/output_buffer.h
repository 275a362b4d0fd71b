// A large output buffer over a C stream: writers append bytes, and the buffer goes to the stream
// in big writes. A failed write is remembered and reported by Flush.
// Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qadb::host {

class OutputBuffer {
 public:
  static constexpr size_t kDefaultSize = 1 << 20;

  explicit OutputBuffer(std::FILE *file, size_t size = kDefaultSize) : file_(file), buffer_(size) {}
  OutputBuffer(const OutputBuffer &) = delete;
  OutputBuffer &operator=(const OutputBuffer &) = delete;

  void Append(const char *data, size_t size) {
    if (size > buffer_.size() - used_) {
      Drain();
      if (size > buffer_.size()) {
        WriteOut(data, size);
        return;
      }
    }
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
  }
  void Put(char c) {
    if (used_ == buffer_.size()) Drain();
    buffer_[used_++] = c;
  }
  // Writes what is buffered and flushes the stream; false when any write failed.
  bool Flush();
  bool failed() const { return failed_; }

 private:
  void Drain();
  void WriteOut(const char *data, size_t size);

  std::FILE *file_;
  std::vector<char> buffer_;
  size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace qadb::host
