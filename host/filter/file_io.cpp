#include "host/filter/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  InstallRoutines();
  return true;
}

int32_t FileIo::Read(HostIo *io, void *dst, uint32_t count, uint32_t *got) {
  FileIo *self = From(io);
  char *out = static_cast<char *>(dst);
  uint32_t total = 0;
  bool failed = false;
  // A short read is not the end of the file (a signal, a slow file system): read until full or
  // at the end.
  while (total < count) {
    ssize_t n = read(self->fd_, out + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    total += static_cast<uint32_t>(n);
  }
  if (!self->presented_.empty()) self->ApplyPresented(out, self->position_, total);
  self->position_ += total;
  *got = total;
  return failed && total == 0 ? -1 : 0;
}

size_t FileIo::ReadAt(uint64_t position, void *buffer, size_t size) {
  size_t total = 0;
  while (total < size) {
    ssize_t n = pread(fd_, static_cast<char *>(buffer) + total, size - total, static_cast<off_t>(position + total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

bool FileIo::SeekTo(uint64_t pos) {
  if (lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0) return false;
  position_ = pos;
  return true;
}

}  // namespace qadb::host
