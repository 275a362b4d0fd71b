/*
 * Gathers the bytes of a database in memory and hands them to a stdio file in large pieces. Put,
 * through which PutZeros also goes, counts what Write accepts. A sink that created its file
 * removes it on destruction unless Keep has run, so Keep must be the last step of a successful
 * write.
 */
#include "byte_sink.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qadb::builder::detail {

// Goes through Put so that the zeros count towards size(): 1200 of them go out as 512, 512 and
// 176.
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
  pending_.reserve(kPieceSize);
}

FileSink::FileSink(std::FILE *file) : file_(file), owned_(false) { pending_.reserve(kPieceSize); }

FileSink::~FileSink() {
  // Once kept_ is set, Keep has dealt with the file, and closing it here would be a second close.
  // Bytes still pending are dropped, not written.
  if (!owned_ || kept_) return;
  std::fclose(file_);
  std::remove(path_.c_str());
}

void FileSink::Write(const uint8_t *bytes, size_t size) {
  while (size > 0) {
    size_t room = kPieceSize - pending_.size();
    size_t taken = size < room ? size : room;
    pending_.insert(pending_.end(), bytes, bytes + taken);
    bytes += taken;
    size -= taken;
    // Emptying a full buffer at once means that room is never 0 on the next round, so the loop
    // always advances.
    if (pending_.size() == kPieceSize) WritePending();
  }
}

// A piece as large as stdio's buffer or larger goes to the system in one write.
void FileSink::WritePending() {
  size_t size = pending_.size();
  bool written = size == 0 || std::fwrite(pending_.data(), 1, size, file_) == size;
  pending_.clear();
  if (!written) Fail("cannot write");
}

void FileSink::Flush() {
  WritePending();
  if (std::fflush(file_) != 0 || std::ferror(file_)) Fail("cannot write");
}

void FileSink::Keep() {
  if (!owned_ || kept_) {
    if (!kept_) WritePending();
    kept_ = true;
    return;
  }
  // Set before the write so that, if it throws, the destructor leaves alone the file that the
  // handler below has already closed and removed.
  kept_ = true;
  try {
    WritePending();
  } catch (...) {
    std::fclose(file_);
    std::remove(path_.c_str());
    throw;
  }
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
