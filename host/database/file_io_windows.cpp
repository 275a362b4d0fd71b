// The Windows FileIo: a file handle from CreateFileW, so that UTF-8 names such as "Zoë.qadb" open,
// with 64-bit positioning. Its complaints are the POSIX one's words for the same faults.
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "host/database/file_io.h"
#include "host/platform/windows_text.h"

namespace qadb::host {
namespace {

HANDLE AsHandle(void *handle) { return static_cast<HANDLE>(handle); }

}  // namespace

FileIo::~FileIo() {
  if (handle_ != nullptr) CloseHandle(AsHandle(handle_));
}

bool FileIo::Open(const std::string &path, Error *error) {
  std::wstring wide = Widen(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME) {
      *error = MakeError(ErrorKind::kNotFound, "no such file", ENOENT);
    } else if (code == ERROR_ACCESS_DENIED) {
      *error = MakeError(ErrorKind::kNotReadable, "not readable (permission denied)", EACCES);
    } else {
      *error = MakeError(ErrorKind::kReadFailed, "cannot open: " + WindowsErrorText(code));
    }
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *error = MakeError(ErrorKind::kIsDirectory, "is a directory, not a database", EISDIR);
    return false;
  }
  HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    *error = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION
                 ? MakeError(ErrorKind::kNotReadable, "not readable (permission denied)", EACCES)
                 : MakeError(ErrorKind::kReadFailed, "cannot open: " + WindowsErrorText(code));
    return false;
  }
  handle_ = file;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    *error = MakeError(ErrorKind::kReadFailed, "cannot open: " + WindowsErrorText(GetLastError()));
    return false;
  }
  size_ = static_cast<uint64_t>(size.QuadPart);
  if (size_ > kLargestDatabase) {
    *error = MakeError(ErrorKind::kTooLarge,
                       "larger than 4 GiB, more than a database can address (its positions are 32-bit)");
    return false;
  }
  // Read one byte to learn that the file really is readable (a file on a failing disk).
  char probe;
  DWORD got = 0;
  OVERLAPPED start{};
  if (size_ > 0 && !ReadFile(file, &probe, 1, &got, &start)) {
    *error = MakeError(ErrorKind::kReadFailed, "not readable: " + WindowsErrorText(GetLastError()));
    return false;
  }
  InstallRoutines();
  return true;
}

// Reads at a position without the handle's own file pointer (an OVERLAPPED offset on a
// synchronous handle), as pread does. Never past the size the file had when opened: a damaged
// database can make the filter read there hundreds of thousands of times, and nothing is asked
// of the system for those.
size_t FileIo::ReadAt(uint64_t pos, void *dst, size_t count) {
  if (error_.failed() || pos >= size_) return 0;
  if (count > size_ - pos) count = static_cast<size_t>(size_ - pos);
  char *out = static_cast<char *>(dst);
  size_t total = 0;
  // ReadFile may return less than asked: read until full.
  while (total < count) {
    OVERLAPPED at{};
    uint64_t from = pos + total;
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(count - total, 1u << 30));
    if (!ReadFile(AsHandle(handle_), out + total, want, &n, &at)) {
      DWORD code = GetLastError();
      Fail(from, code == ERROR_HANDLE_EOF ? 0 : static_cast<int>(code));
      break;
    }
    if (n == 0) {
      Fail(from, 0);  // nothing before the size seen at the start: it shrank
      break;
    }
    total += n;
  }
  return total;
}

}  // namespace qadb::host
