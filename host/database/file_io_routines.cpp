// The FileIo routines the filter calls: the filter's position is kept in the object, and only
// ReadAt reads the file.
#include <algorithm>
#include <cstddef>

#include "host/database/file_io.h"

namespace qadb::host {

void FileIo::InstallRoutines() {
  host_.io.read = &FileIo::Read;
  host_.io.seek = &FileIo::Seek;
  host_.io.tell = &FileIo::Tell;
  host_.io.getInfo = &FileIo::GetInfo;
  host_.io.seek64 = &FileIo::Seek64;
  host_.io.tell64 = &FileIo::Tell64;
  host_.owner = this;
}

FileIo *FileIo::From(HostIo *io) {
  static_assert(offsetof(Host, io) == 0, "the filter is handed the address of the HostIo members");
  return reinterpret_cast<Host *>(io)->owner;
}

// code: the system's error (errno; on Windows, GetLastError's), or 0 for a file that ended early.
void FileIo::Fail(uint64_t pos, int code) {
  if (error_.failed()) return;
  if (code == 0) {
    error_ =
        MakeError(ErrorKind::kReadFailed, "the file became shorter while it was read (it ends before byte " +
                                              std::to_string(pos + 1) + ")");
    return;
  }
  error_ = MakeError(ErrorKind::kReadFailed,
                     "read error at byte " + std::to_string(pos) + ": " + ReadOnlyFile::ErrorText(code));
#ifndef _WIN32
  error_.errorNumber = code;  // on Windows the code is GetLastError's, not an errno
#endif
}

int32_t FileIo::Read(HostIo *io, void *dst, uint32_t count, uint32_t *got) {
  FileIo *self = From(io);
  uint64_t room = self->position_ < self->readEnd_ ? self->readEnd_ - self->position_ : 0;
  if (count > room) count = static_cast<uint32_t>(room);
  size_t n = count > 0 ? self->ReadAt(self->position_, dst, count) : 0;
  if (!self->presented_.empty()) self->ApplyPresented(static_cast<char *>(dst), self->position_, n);
  self->position_ += n;
  *got = static_cast<uint32_t>(n);
  // After a failure every read fails, so the filter ends its walk at once.
  return !self->error_.failed() || n > 0 ? 0 : -1;
}

void FileIo::ApplyPresented(char *data, uint64_t start, size_t size) const {
  auto it = std::lower_bound(presented_.begin(), presented_.end(), std::make_pair(start, uint8_t{0}));
  for (; it != presented_.end() && it->first < start + size; ++it)
    data[it->first - start] = static_cast<char>(it->second);
}

bool FileIo::SeekTo(uint64_t pos) {
  position_ = pos;  // reads say where they read from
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
