// A C stream whose writes append to a string, for a writer of the export that writes into
// memory. The Windows C library has no such streams (file() is null there).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace qadb::host {

// The string written to can be changed between writes (a worker's writer writes each range of an
// export into the memory that holds it until it is written out).
class MemoryStream {
 public:
  MemoryStream() {
#ifndef _WIN32
    cookie_io_functions_t io{};
    io.write = &Write;
    file_ = fopencookie(this, "w", io);
    if (file_ != nullptr) std::setvbuf(file_, nullptr, _IONBF, 0);
#endif
  }
  ~MemoryStream() {
    if (file_ != nullptr) std::fclose(file_);
  }
  MemoryStream(const MemoryStream &) = delete;
  MemoryStream &operator=(const MemoryStream &) = delete;

  std::FILE *file() { return file_; }
  void SetTarget(std::string *target) { target_ = target; }

 private:
  [[maybe_unused]] static ssize_t Write(void *cookie, const char *data, size_t size) {
    auto *self = static_cast<MemoryStream *>(cookie);
    if (self->target_ == nullptr) return -1;
    self->target_->append(data, size);
    return static_cast<ssize_t>(size);
  }
  std::FILE *file_ = nullptr;
  std::string *target_ = nullptr;
};

}  // namespace qadb::host
