/*
 * Moves buffered bytes to the stream; after a first failed write WriteOut discards what it is
 * given, yet the buffer is still emptied, so writers can carry on until Flush reports the failure.
 */
#include "host/writers/output_buffer.h"

#include <cerrno>

#include "host/writers/terminal_text.h"

namespace qadb::host {

void OutputBuffer::WriteOut(const char *data, size_t size) {
  if (failed_ || size == 0) return;
  if (escapeControls_) {
    escaped_.clear();
    AppendShownOnTerminal(std::string_view(data, size), true, escaped_);
    data = escaped_.data();
    size = escaped_.size();
  }
  if (std::fwrite(data, 1, size, file_) != size) {
    failed_ = true;
    errorNumber_ = errno;
  }
}

void OutputBuffer::Drain() {
  if (!holding_) {
    WriteOut(buffer_.data(), used_);
    used_ = 0;
    return;
  }
  WriteOut(buffer_.data(), rowStart_);
  // The unfinished row moves to the front, where DropRow can still take it back; memmove, as the
  // two ranges may overlap.
  std::memmove(buffer_.data(), buffer_.data() + rowStart_, used_ - rowStart_);
  used_ -= rowStart_;
  rowStart_ = 0;
}

bool OutputBuffer::MakeRoom(size_t size) {
  Drain();
  if (size <= buffer_.size() - used_) return true;
  if (!holding_) return false;
  // At least doubled: with 100 bytes, 80 of them used, 50 more give 200 and 150 more give 230.
  buffer_.resize(used_ + size > 2 * buffer_.size() ? used_ + size : 2 * buffer_.size());
  return true;
}

bool OutputBuffer::Flush() {
  rowStart_ = used_;  // a flush writes the row being written too
  Drain();
  if (std::fflush(file_) != 0 && !failed_) {
    failed_ = true;
    errorNumber_ = errno;
  }
  return !failed_;
}

}  // namespace qadb::host
