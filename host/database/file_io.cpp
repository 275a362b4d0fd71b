#include "host/database/file_io.h"

namespace qadb::host {

bool FileIo::Open(const std::string &path, Error *error) { return file_.Open(path, error) && Opened(error); }

#ifndef _WIN32
bool FileIo::Adopt(int fd, Error *error) { return file_.Adopt(fd, error) && Opened(error); }
#endif

bool FileIo::Opened(Error *error) {
  size_ = file_.size();
  if (size_ > kLargestDatabase) {
    *error = MakeError(ErrorKind::kTooLarge,
                       "larger than 4 GiB, more than a database can address (its positions are 32-bit)");
    return false;
  }
  if (!file_.Probe(error)) return false;
  InstallRoutines();
  return true;
}

// Never past the size the file had when opened: a damaged database can make the filter read
// there hundreds of thousands of times, and nothing is asked of the system for those.
size_t FileIo::ReadAt(uint64_t pos, void *dst, size_t count) {
  if (error_.failed() || pos >= size_) return 0;
  if (count > size_ - pos) count = static_cast<size_t>(size_ - pos);
  int code = 0;
  size_t got = file_.ReadAt(pos, dst, count, &code);
  if (got < count) Fail(pos + got, code);  // 0: nothing before the size seen at the start, it shrank
  return got;
}

}  // namespace qadb::host
