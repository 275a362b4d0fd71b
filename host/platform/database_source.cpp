#include "host/platform/database_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/platform/system_error.h"

namespace qadb::host {
namespace {

std::string TemporaryFolder() {
  const char *folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// A file in folder with no name: O_TMPFILE where the file system has it, else a named one
// removed at once.
int OpenUnlinked(const std::string &folder) {
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string pattern = folder + "/qadb-input-XXXXXX";
  fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) unlink(pattern.c_str());
  return fd;
}

bool WriteAll(int fd, const char *data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

DatabaseSource::~DatabaseSource() {
  if (copy_ >= 0) close(copy_);
}

DatabaseSource::DatabaseSource(DatabaseSource &&other) noexcept
    : path_(std::move(other.path_)), copy_(std::exchange(other.copy_, -1)) {}

bool DatabaseSource::Prepare(const std::string &name, Error *error, uint64_t largest) {
  path_ = name;
  if (name == "-") {
    struct stat info {};
    // Standard input redirected from a file is read in place, from its start.
    if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
      path_ = "/proc/self/fd/0";
      return true;
    }
    return CopyFrom(STDIN_FILENO, largest, error);
  }
  struct stat info {};
  if (stat(name.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return true;
  int input = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (input < 0) return true;  // the reader names the reason
  bool ok = CopyFrom(input, largest, error);
  close(input);
  return ok;
}

bool DatabaseSource::CopyFrom(int input, uint64_t largest, Error *error) {
  std::string folder = TemporaryFolder();
  copy_ = OpenUnlinked(folder);
  if (copy_ < 0) {
    *error = MakeError(ErrorKind::kWriteFailed,
                       "cannot make a temporary copy in " + folder + ": " + SystemErrorText(errno), errno);
    return false;
  }
  char buffer[65536];
  uint64_t copied = 0;
  for (;;) {
    // One byte past the bound is asked for, to tell a source of exactly that size from a larger one.
    size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, largest - copied + 1));
    ssize_t n = read(input, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error =
          MakeError(ErrorKind::kReadFailed, std::string("cannot read: ") + SystemErrorText(errno), errno);
      return false;
    }
    if (n == 0) break;
    if (static_cast<uint64_t>(n) > largest - copied) {
      *error = MakeError(ErrorKind::kTooLarge, kTooLarge);
      return false;
    }
    copied += static_cast<uint64_t>(n);
    if (!WriteAll(copy_, buffer, static_cast<size_t>(n))) {
      *error = MakeError(ErrorKind::kWriteFailed,
                         "cannot make a temporary copy in " + folder + ": " + SystemErrorText(errno), errno);
      return false;
    }
  }
  path_ = "/proc/self/fd/" + std::to_string(copy_);
  return true;
}

}  // namespace qadb::host
