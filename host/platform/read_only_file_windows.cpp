// The Windows ReadOnlyFile: a handle from CreateFileW, so that UTF-8 names such as "Zoë.qadb"
// open, read at positions without the handle's own file pointer (an OVERLAPPED offset on a
// synchronous handle), as pread does.
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "host/platform/read_only_file.h"
#include "host/platform/windows_text.h"

namespace qadb::host {
namespace {

HANDLE AsHandle(void *handle) { return static_cast<HANDLE>(handle); }

}  // namespace

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ != nullptr) CloseHandle(AsHandle(handle_));
}

bool ReadOnlyFile::Open(const std::string &path, Error *error) {
  std::wstring wide = Widen(path);
  // Asked before opening: without FILE_FLAG_BACKUP_SEMANTICS, CreateFileW refuses a directory with
  // "access denied", which would then be reported as a permission problem.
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
  // All three share modes are given, so that other programs can still write, rename or delete the
  // file while it is open here.
  HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // A sharing violation means that another program holds the file open in a way that excludes
    // this reader; it is reported as not readable too.
    DWORD code = GetLastError();
    *error = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION
                 ? MakeError(ErrorKind::kNotReadable, "not readable (permission denied)", EACCES)
                 : MakeError(ErrorKind::kReadFailed, "cannot open: " + WindowsErrorText(code));
    return false;
  }
  // Set only for a valid handle, since the destructor takes anything but null as open, and before
  // the size is asked, so that a failure there still closes it.
  handle_ = file;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    *error = MakeError(ErrorKind::kReadFailed, "cannot open: " + WindowsErrorText(GetLastError()));
    return false;
  }
  size_ = static_cast<uint64_t>(size.QuadPart);
  return true;
}

bool ReadOnlyFile::Probe(Error *error) {
  char probe;
  DWORD got = 0;
  OVERLAPPED start{};
  // An empty file is not read: with an OVERLAPPED offset, ReadFile fails at the end of a file, and
  // the file would look unreadable.
  if (size_ > 0 && !ReadFile(AsHandle(handle_), &probe, 1, &got, &start)) {
    *error = MakeError(ErrorKind::kReadFailed, "not readable: " + WindowsErrorText(GetLastError()));
    return false;
  }
  return true;
}

size_t ReadOnlyFile::ReadAt(uint64_t pos, void *dst, size_t count, int *code) {
  char *out = static_cast<char *>(dst);
  size_t total = 0;
  // ReadFile may return less than asked: read until full.
  while (total < count) {
    OVERLAPPED at{};
    uint64_t from = pos + total;
    // The 64-bit position goes in as two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD n = 0;
    // ReadFile counts in 32 bits, so one call asks for at most 1 GiB; a larger request goes round
    // the loop again.
    DWORD want = static_cast<DWORD>(std::min<size_t>(count - total, 1u << 30));
    // The end of the file can show up as ERROR_HANDLE_EOF or as a success with 0 bytes; both set
    // code 0 and keep what was read before.
    if (!ReadFile(AsHandle(handle_), out + total, want, &n, &at)) {
      DWORD failure = GetLastError();
      *code = failure == ERROR_HANDLE_EOF ? 0 : static_cast<int>(failure);
      break;
    }
    if (n == 0) {
      *code = 0;
      break;
    }
    total += n;
  }
  return total;
}

// The code is a Windows error code, not an errno value as on POSIX.
std::string ReadOnlyFile::ErrorText(int code) { return WindowsErrorText(static_cast<DWORD>(code)); }

}  // namespace qadb::host
