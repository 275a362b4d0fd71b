#include "byte_sink.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qadb::builder::detail {
namespace {

// stdio's default buffer is a few KiB; a larger one keeps the system calls per record block rare.
constexpr size_t kFileBufferSize = 1 << 18;

}  // namespace

void ByteSink::PutZeros(size_t count) {
  static constexpr uint8_t kZeros[512] = {};
  while (count > 0) {
    const size_t chunk = count < sizeof kZeros ? count : sizeof kZeros;
    Put(kZeros, chunk);
    count -= chunk;
  }
}

FileSink::FileSink(const std::string &path)
    : file_(std::fopen(path.c_str(), "wb")), path_(path), owned_(true) {
  if (file_ == nullptr) throw std::runtime_error("cannot create " + path);
  std::setvbuf(file_, nullptr, _IOFBF, kFileBufferSize);
}

FileSink::FileSink(std::FILE *file) : file_(file), owned_(false) {}

FileSink::~FileSink() {
  if (!owned_ || kept_) return;
  std::fclose(file_);
  std::remove(path_.c_str());
}

void FileSink::Write(const uint8_t *bytes, size_t size) {
  if (std::fwrite(bytes, 1, size, file_) != size) Fail("cannot write");
}

void FileSink::Flush() {
  if (std::fflush(file_) != 0 || std::ferror(file_)) Fail("cannot write");
}

void FileSink::Keep() {
  if (!owned_ || kept_) {
    kept_ = true;
    return;
  }
  kept_ = true;
  if (std::fclose(file_) != 0) {
    std::remove(path_.c_str());
    Fail("cannot write");
  }
}

void FileSink::Fail(const char *what) const {
  const std::string reason = errno != 0 ? std::strerror(errno) : "write error";
  throw std::runtime_error(path_.empty() ? std::string(what) + ": " + reason
                                         : std::string(what) + " " + path_ + ": " + reason);
}

}  // namespace qadb::builder::detail
