/*
 * Lets the filter read a database file through six plain function pointers backed by one Win32
 * handle. Open stores the handle and fills the table, so it must succeed before the filter gets
 * the HostIo. Both seeks go through MoveTo and Tell goes through Tell64, and the handle's own file
 * pointer is the one position they share with Read.
 */
#include "windows_file_io.h"

namespace qadb::windows {

WindowsFileIo::~WindowsFileIo() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool WindowsFileIo::Open(const std::string &path, std::string *error) {
  file_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) {
    *error = "cannot open (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  host_.io.read = &Read;
  host_.io.seek = &Seek;
  host_.io.tell = &Tell;
  host_.io.getInfo = &GetInfo;
  host_.io.seek64 = &Seek64;
  host_.io.tell64 = &Tell64;
  host_.owner = this;
  return true;
}

// The cast holds because io is the first member of Host, so both have the same address; it needs
// the HostIo inside a Host whose owner Open has set.
WindowsFileIo *WindowsFileIo::From(HostIo *io) { return reinterpret_cast<Host *>(io)->owner; }

bool WindowsFileIo::MoveTo(uint64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(position);
  return SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) != 0;
}

int32_t WindowsFileIo::Read(HostIo *io, void *dst, uint32_t count, uint32_t *got) {
  // ReadFile may return less than asked before the end; keep reading so the buffer fills.
  WindowsFileIo *self = From(io);
  auto *out = static_cast<char *>(dst);
  uint32_t total = 0;
  while (total < count) {
    DWORD n = 0;
    // A failure after some bytes still returns 0 with the short count; 1 means nothing was read.
    if (!ReadFile(self->file_, out + total, count - total, &n, nullptr)) {
      *got = total;
      return total > 0 ? 0 : 1;
    }
    // A successful read of zero bytes is the end of the file.
    if (n == 0) break;
    total += n;
  }
  *got = total;
  return 0;
}

int32_t WindowsFileIo::Seek(HostIo *io, uint32_t, uint32_t pos) { return From(io)->MoveTo(pos) ? 0 : 1; }

int32_t WindowsFileIo::Tell(HostIo *io, uint32_t *pos) {
  uint64_t at = 0;
  int32_t status = Tell64(io, &at);
  *pos = static_cast<uint32_t>(at);
  return status;
}

int32_t WindowsFileIo::GetInfo(HostIo *, uint32_t item, void *) {
  return item == QAFILTER_IO_INFO_POSITION64 ? 0 : 1;
}

int32_t WindowsFileIo::Seek64(HostIo *io, uint32_t, uint32_t low, uint32_t high) {
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined: high 1 and low 0
  // give 4294967296.
  return From(io)->MoveTo(static_cast<uint64_t>(high) << 32 | low) ? 0 : 1;
}

int32_t WindowsFileIo::Tell64(HostIo *io, uint64_t *pos) {
  LARGE_INTEGER zero{};
  LARGE_INTEGER at{};
  if (!SetFilePointerEx(From(io)->file_, zero, &at, FILE_CURRENT)) return 1;
  *pos = static_cast<uint64_t>(at.QuadPart);
  return 0;
}

}  // namespace qadb::windows
