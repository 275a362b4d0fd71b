// The Windows FileIo: a file handle from CreateFileW, so that UTF-8 names such as "Zoë.qadb" open,
// with 64-bit positioning. Its complaints are the POSIX one's words for the same faults.
#include <windows.h>

#include <algorithm>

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
  size_ = static_cast<uint64_t>(size.QuadPart);
  // Read one byte to learn that the file really is readable.
  char probe;
  if (size_ > 0 && ReadAt(0, &probe, 1) != 1) {
    *error = "not readable: " + SystemErrorText(GetLastError());
    return false;
  }
  InstallRoutines();
  return true;
}

// Reads at a position without the handle's own file pointer (an OVERLAPPED offset on a
// synchronous handle), as pread does: the filter's position is position_, and ReadAt may come in
// between its reads.
size_t FileIo::ReadAt(uint64_t position, void *buffer, size_t size) {
  char *out = static_cast<char *>(buffer);
  size_t total = 0;
  // ReadFile may return less than asked before the end: read until full or at the end.
  while (total < size) {
    OVERLAPPED at{};
    uint64_t from = position + total;
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(size - total, 1u << 30));
    if (!ReadFile(AsHandle(handle_), out + total, want, &n, &at) || n == 0) break;
    total += n;
  }
  return total;
}

int32_t FileIo::Read(HostIo *io, void *dst, uint32_t count, uint32_t *got) {
  FileIo *self = From(io);
  char *out = static_cast<char *>(dst);
  // Nothing past the end is asked of the system: a damaged database can make the filter read
  // there hundreds of thousands of times, and each call costs far more here than on Linux.
  uint64_t left = self->position_ < self->size_ ? self->size_ - self->position_ : 0;
  uint32_t want = left < count ? static_cast<uint32_t>(left) : count;
  uint32_t total = want == 0 ? 0 : static_cast<uint32_t>(self->ReadAt(self->position_, out, want));
  // Nothing read before the end of the file is a failure of the file, not its end.
  bool failed = total == 0 && want > 0;
  if (!self->presented_.empty()) self->ApplyPresented(out, self->position_, total);
  self->position_ += total;
  *got = total;
  return failed ? -1 : 0;
}

bool FileIo::SeekTo(uint64_t pos) {
  position_ = pos;  // reads say where they read from
  return true;
}

}  // namespace qadb::host
