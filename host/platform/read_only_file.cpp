#include "host/platform/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/platform/system_error.h"

namespace qadb::host {

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) close(fd_);
}

bool ReadOnlyFile::Open(const std::string &path, std::string *error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      *error = "no such file";
    } else if (errno == EACCES || errno == EPERM) {
      *error = "not readable (permission denied)";
    } else {
      *error = SystemError("cannot open");
    }
    return false;
  }
  return Adopt(fd, error);
}

bool ReadOnlyFile::Adopt(int fd, std::string *error) {
  fd_ = fd;
  struct stat info {};
  if (fstat(fd_, &info) != 0) {
    *error = SystemError("cannot open");
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    *error = "is a directory, not a database";
    return false;
  }
  size_ = static_cast<uint64_t>(info.st_size);
  return true;
}

bool ReadOnlyFile::Probe(std::string *error) {
  char probe;
  if (pread(fd_, &probe, 1, 0) < 0) {
    *error = SystemError("not readable");
    return false;
  }
  return true;
}

size_t ReadOnlyFile::ReadAt(uint64_t pos, void *dst, size_t count, int *code) {
  char *out = static_cast<char *>(dst);
  size_t total = 0;
  // A short read is not the end of the file (a signal, a slow file system): read until full.
  while (total < count) {
    ssize_t n = pread(fd_, out + total, count - total, static_cast<off_t>(pos + total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *code = n < 0 ? errno : 0;
      break;
    }
    total += static_cast<size_t>(n);
  }
  return total;
}

std::string ReadOnlyFile::ErrorText(int code) { return SystemErrorText(code); }

}  // namespace qadb::host
