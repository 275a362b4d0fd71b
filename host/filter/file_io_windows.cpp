// The Windows FileIo: a file handle from CreateFileW, so that UTF-8 names such as "Zoë.qadb" open,
// with 64-bit positioning. Its complaints are the POSIX one's words for the same faults.
#include <windows.h>

#include "host/encoding/windows_text.h"
#include "host/filter/file_io.h"

namespace qadb::host {
namespace {

HANDLE AsHandle(void *handle) { return static_cast<HANDLE>(handle); }

}  // namespace

FileIo::~FileIo() {
  if (handle_ != nullptr) CloseHandle(AsHandle(handle_));
}

bool FileIo::Open(const std::string &path, std::string *error) {
  std::wstring wide = Widen(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME) {
      *error = "no such file";
    } else if (code == ERROR_ACCESS_DENIED) {
      *error = "not readable (permission denied)";
    } else {
      *error = "cannot open: " + SystemErrorText(code);
    }
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *error = "is a directory, not a database";
    return false;
  }
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    *error = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION
                 ? "not readable (permission denied)"
                 : "cannot open: " + SystemErrorText(code);
    return false;
  }
  handle_ = file;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    *error = "cannot open: " + SystemErrorText(GetLastError());
    return false;
  }
  // Read one byte to learn that the file really is readable, then go back to the start.
  char probe;
  DWORD got = 0;
  if (!ReadFile(file, &probe, 1, &got, nullptr) || !SeekTo(0)) {
    *error = "not readable: " + SystemErrorText(GetLastError());
    return false;
  }
  size_ = static_cast<uint64_t>(size.QuadPart);
  InstallRoutines();
  return true;
}

int32_t FileIo::Read(HostIo *io, void *dst, uint32_t count, uint32_t *got) {
  FileIo *self = From(io);
  char *out = static_cast<char *>(dst);
  uint32_t total = 0;
  bool failed = false;
  // ReadFile may return less than asked before the end: read until full or at the end.
  while (total < count) {
    DWORD n = 0;
    if (!ReadFile(AsHandle(self->handle_), out + total, count - total, &n, nullptr)) {
      failed = true;
      break;
    }
    if (n == 0) break;
    total += n;
  }
  self->position_ += total;
  *got = total;
  return failed && total == 0 ? -1 : 0;
}

bool FileIo::SeekTo(uint64_t pos) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(pos);
  if (!SetFilePointerEx(AsHandle(handle_), to, nullptr, FILE_BEGIN)) return false;
  position_ = pos;
  return true;
}

}  // namespace qadb::host
