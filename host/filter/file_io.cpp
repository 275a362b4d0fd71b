/*
 * Serves a file to the filter through a table of callbacks: Open and Adopt check the descriptor
 * and fill the table, and a callback finds its object again through From. Read, Seek and Tell
 * share position_, while ReadAt takes a position of its own and leaves that one alone, so the host
 * can read between the filter's reads. The first read failure stays in error_ and makes later
 * reads return nothing.
 */
#include "host/filter/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "host/output/system_error.h"

namespace qadb::host {

FileIo::~FileIo() {
  if (fd_ >= 0) close(fd_);
}

bool FileIo::Open(const std::string &path, std::string *error) {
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

bool FileIo::Adopt(int fd, std::string *error) {
  // Stored before the checks, so that the destructor closes the descriptor after a failing return
  // below.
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
  if (size_ > kLargestDatabase) {
    *error = "larger than 4 GiB, more than a database can address (its positions are 32-bit)";
    return false;
  }
  // Read one byte to learn that the file really is readable (a directory on some systems, a
  // file on a failing disk).
  char probe;
  // An empty file passes: pread gives 0 at its end, and only a negative result is refused.
  if (pread(fd_, &probe, 1, 0) < 0) {
    *error = SystemError("not readable");
    return false;
  }
  host_.io.read = &FileIo::Read;
  host_.io.seek = &FileIo::Seek;
  host_.io.tell = &FileIo::Tell;
  host_.io.getInfo = &FileIo::GetInfo;
  host_.io.seek64 = &FileIo::Seek64;
  host_.io.tell64 = &FileIo::Tell64;
  host_.owner = this;
  return true;
}

FileIo *FileIo::From(HostIo *io) {
  // With io at offset 0, its address is also that of the Host around it, which leads to owner.
  static_assert(offsetof(Host, io) == 0, "the filter is handed the address of the HostIo members");
  return reinterpret_cast<Host *>(io)->owner;
}

// Keeps only the first failure; errnum 0 stands for a read that gave no bytes before size_.
void FileIo::Fail(uint64_t pos, int errnum) {
  if (!error_.empty()) return;
  if (errnum == 0) {
    error_ =
        "the file became shorter while it was read (it ends before byte " + std::to_string(pos + 1) + ")";
  } else {
    error_ = "read error at byte " + std::to_string(pos) + ": " + SystemErrorText(errnum);
  }
}

size_t FileIo::ReadAt(uint64_t pos, void *dst, size_t count) {
  if (!error_.empty() || pos >= size_) return 0;
  // pos is below size_ here, so the subtraction cannot wrap: with size_ 1000 and pos 990, a count
  // of 64 becomes 10.
  if (count > size_ - pos) count = static_cast<size_t>(size_ - pos);
  char *out = static_cast<char *>(dst);
  size_t total = 0;
  // A short read is not the end of the file (a signal, a slow file system): read until full.
  while (total < count) {
    ssize_t n = pread(fd_, out + total, count - total, static_cast<off_t>(pos + total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(pos + total, n < 0 ? errno : 0);  // 0 bytes before the size seen at the start: it shrank
      break;
    }
    total += static_cast<size_t>(n);
  }
  return total;
}

int32_t FileIo::Read(HostIo *io, void *dst, uint32_t count, uint32_t *got) {
  FileIo *self = From(io);
  // A failure after some bytes shows one call late: if 40 of 100 bytes arrive, this call reports
  // 40 and 0, the next 0 and -1.
  size_t n = self->ReadAt(self->position_, dst, count);
  // Must come before position_ moves, since it needs the file position of dst's first byte.
  if (!self->presented_.empty()) self->ApplyPresented(static_cast<char *>(dst), self->position_, n);
  self->position_ += n;
  *got = static_cast<uint32_t>(n);
  // After a failure every read fails, so the filter ends its walk at once.
  return self->error_.empty() || n > 0 ? 0 : -1;
}

void FileIo::ApplyPresented(char *data, uint64_t start, size_t size) const {
  // Byte 0 sorts lowest, so the search finds the first entry at or after start. In a read of 512
  // bytes from 1024, an entry at 1030 replaces data[6].
  auto it = std::lower_bound(presented_.begin(), presented_.end(), std::make_pair(start, uint8_t{0}));
  for (; it != presented_.end() && it->first < start + size; ++it)
    data[it->first - start] = static_cast<char>(it->second);
}

bool FileIo::SeekTo(uint64_t pos) {
  position_ = pos;
  return true;
}

// Only origin 0 is accepted. A position past the end is accepted too, and reads there give 0
// bytes.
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
