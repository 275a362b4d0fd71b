/*
 * Follows a database's block chain from header to header and reports where the record blocks lie.
 * Open has to succeed before Walk, which asks Load for one header at a time; Load keeps a 1 MiB
 * window of the file and reads again only when a header is not wholly inside it.
 */
#include "host/export/record_blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qadb::host {
namespace {

constexpr size_t kPieceBytes = 1 << 20;
constexpr size_t kHeaderBytes = 11;
constexpr size_t kLengthAt = 4;  // signed 16-bit, little-endian: the distance to the next block
constexpr size_t kKindAt = 10;
constexpr unsigned char kRecordKind = 1;

}  // namespace

RecordBlockWalk::~RecordBlockWalk() {
  if (fd_ >= 0) close(fd_);
}

bool RecordBlockWalk::Open(const std::string &path, std::string *error) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  size_ = static_cast<uint64_t>(info.st_size);
  buffer_.resize(kPieceBytes);
  return true;
}

bool RecordBlockWalk::Load(uint64_t pos) {
  if (pos + kHeaderBytes > size_) return false;
  if (pos >= bufferPos_ && pos + kHeaderBytes <= bufferPos_ + valid_) return true;
  bufferPos_ = pos;
  valid_ = 0;
  // pread may return fewer bytes than asked for, so reading goes on until the header at least is
  // there.
  while (valid_ < kHeaderBytes) {
    ssize_t got =
        pread(fd_, buffer_.data() + valid_, buffer_.size() - valid_, static_cast<off_t>(pos + valid_));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    valid_ += static_cast<size_t>(got);
  }
  return true;
}

RecordBlockWalk::End RecordBlockWalk::Walk(uint32_t first, const std::function<bool(uint32_t)> &onRecord) {
  uint32_t pos = first;
  for (;;) {
    if (!Load(pos)) return End::kChainEnd;
    const unsigned char *header = buffer_.data() + (pos - bufferPos_);
    // The cast gives the length its sign: bytes 2C 01 make 300, while FF FF make -1, which ends
    // the chain below.
    auto length = static_cast<int16_t>(header[kLengthAt] | header[kLengthAt + 1] << 8);
    if (length <= 0) return End::kChainEnd;
    if (header[kKindAt] == kRecordKind && !onRecord(pos)) return End::kStopped;
    uint32_t next = pos + static_cast<uint32_t>(length);
    // The length is positive here, so only a 32-bit wrap gets in: 4294967000 + 300 becomes 4.
    if (next <= pos) return End::kUnsure;
    pos = next;
  }
}

}  // namespace qadb::host
