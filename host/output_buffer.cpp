/*
 * Sends buffered bytes to the stream; once a write falls short, later bytes are dropped.
 */
#include "host/output_buffer.h"

namespace qadb::host {

void OutputBuffer::WriteOut(const char *data, size_t size) {
  if (failed_ || size == 0) return;
  if (std::fwrite(data, 1, size, file_) != size) failed_ = true;
}

void OutputBuffer::Drain() {
  WriteOut(buffer_.data(), used_);
  // Reset even after a failure, so Put has room again.
  used_ = 0;
}

bool OutputBuffer::Flush() {
  Drain();
  if (std::fflush(file_) != 0) failed_ = true;
  return !failed_;
}

}  // namespace qadb::host
