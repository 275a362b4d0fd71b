#include "host/filter/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace qadb::host {

FileIo::~FileIo() {
  if (fd_ >= 0) close(fd_);
}

bool FileIo::Open(const std::string &path, std::string *error) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      *error = "no such file";
    } else if (errno == EACCES || errno == EPERM) {
      *error = "not readable (permission denied)";
    } else {
      *error = std::string("cannot open: ") + std::strerror(errno);
    }
    return false;
  }
  struct stat info {};
  if (fstat(fd_, &info) != 0) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    *error = "is a directory, not a database";
    return false;
  }
  // Read one byte to learn that the file really is readable (a directory on some systems, a
  // file on a failing disk), then go back to the start.
  char probe;
  if (pread(fd_, &probe, 1, 0) < 0) {
    *error = std::string("not readable: ") + std::strerror(errno);
    return false;
  }
  size_ = static_cast<uint64_t>(info.st_size);
  host_.io.read = &FileIo::Read;
  host_.io.seek = &FileIo::Seek;
  host_.io.tell = &FileIo::Tell;
  host_.io.getInfo = &FileIo::GetInfo;
  host_.io.seek64 = &FileIo::Seek64;
  host_.io.tell64 = &FileIo::Tell64;
  host_.owner = this;
  return true;
}

FileIo *FileIo::From(HostIo *io) {
  static_assert(offsetof(Host, io) == 0, "the filter is handed the address of the HostIo members");
  return reinterpret_cast<Host *>(io)->owner;
}

int32_t FileIo::Read(HostIo *io, void *dst, uint32_t count, uint32_t *got) {
  FileIo *self = From(io);
  char *out = static_cast<char *>(dst);
  uint32_t total = 0;
  bool failed = false;
  // A short read is not the end of the file (a signal, a slow file system): read until full or
  // at the end. The end is the size the file had when opened: past it there is no system call,
  // since a damaged database can make the filter read there a byte at a time.
  uint64_t left = self->position_ < self->size_ ? self->size_ - self->position_ : 0;
  if (count > left) count = static_cast<uint32_t>(left);
  while (total < count) {
    ssize_t n = read(self->fd_, out + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    total += static_cast<uint32_t>(n);
  }
  self->position_ += total;
  *got = total;
  return failed && total == 0 ? -1 : 0;
}

bool FileIo::SeekTo(uint64_t pos) {
  if (lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0) return false;
  position_ = pos;
  return true;
}

int32_t FileIo::Seek(HostIo *io, uint32_t origin, uint32_t pos) {
  return origin == 0 && From(io)->SeekTo(pos) ? 0 : -1;
}

int32_t FileIo::Tell(HostIo *io, uint32_t *pos) {
  *pos = static_cast<uint32_t>(From(io)->position_);
  return 0;
}

int32_t FileIo::GetInfo(HostIo *, uint32_t item, void *) {
  return item == QAFILTER_IO_INFO_POSITION64 ? 0 : -1;
}

int32_t FileIo::Seek64(HostIo *io, uint32_t origin, uint32_t low, uint32_t high) {
  return origin == 0 && From(io)->SeekTo((static_cast<uint64_t>(high) << 32) | low) ? 0 : -1;
}

int32_t FileIo::Tell64(HostIo *io, uint64_t *pos) {
  *pos = From(io)->position_;
  return 0;
}

}  // namespace qadb::host
