/*
 * Opens a file once, keeps its descriptor and size, and then reads with pread, which leaves the
 * descriptor's own offset alone. Open turns the path into a descriptor and hands it to Adopt,
 * which refuses a directory and records the size. One of the two has to succeed before Probe or
 * ReadAt is called.
 */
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

bool ReadOnlyFile::Open(const std::string &path, Error *error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      *error = MakeError(ErrorKind::kNotFound, "no such file", errno);
    } else if (errno == EACCES || errno == EPERM) {
      *error = MakeError(ErrorKind::kNotReadable, "not readable (permission denied)", errno);
    } else {
      *error = SystemFailure(ErrorKind::kReadFailed, "cannot open");
    }
    return false;
  }
  return Adopt(fd, error);
}

bool ReadOnlyFile::Adopt(int fd, Error *error) {
  // Stored before the checks, so that the destructor closes the descriptor even when one of them
  // fails.
  fd_ = fd;
  struct stat info {};
  if (fstat(fd_, &info) != 0) {
    *error = SystemFailure(ErrorKind::kReadFailed, "cannot open");
    return false;
  }
  // open with O_RDONLY succeeds on a directory, so it is caught only here.
  if (S_ISDIR(info.st_mode)) {
    *error = MakeError(ErrorKind::kIsDirectory, "is a directory, not a database", EISDIR);
    return false;
  }
  size_ = static_cast<uint64_t>(info.st_size);
  return true;
}

bool ReadOnlyFile::Probe(Error *error) {
  char probe;
  // An empty file gives 0 here and passes; only an error fails.
  if (pread(fd_, &probe, 1, 0) < 0) {
    *error = SystemFailure(ErrorKind::kReadFailed, "not readable");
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
