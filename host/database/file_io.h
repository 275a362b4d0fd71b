// The HostIo the filter reads a database file through: a real file (platform/read_only_file.h),
// 64-bit positioning (IoGetInfo item 24 answered with 0), reads that fill the filter's buffer
// whenever the file can. Portable: the system's side is the ReadOnlyFile.
// It can also present the filter with a few bytes other than the file's (see Present): how the
// stored values of typed fields reach the host unchanged.
//
// The filter takes a failed read for the end of the data, so the file keeps the first failure for
// the host to ask about: a read error, or a file that became shorter than it was when opened.
// Reads never go past the size the file had then, so the filter sees one consistent file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/database/database_schema.h"
#include "host/platform/read_only_file.h"
#include "host/table/error.h"
#include "qafilter.h"

namespace qadb::host {

// Block positions in the format are 32-bit: a larger file cannot be a whole database.
inline constexpr uint64_t kLargestDatabase = 0xFFFFFFFFull;

class FileIo : public ByteSource {
 public:
  FileIo() = default;
  FileIo(const FileIo &) = delete;
  FileIo &operator=(const FileIo &) = delete;

  // Opens path for reading; on failure false, with *error one of "no such file", "not readable",
  // "is a directory", a file too large for the format, or the system's words.
  bool Open(const std::string &path, Error *error);
#ifndef _WIN32
  // Opens a descriptor the caller hands over (it is closed with this object).
  bool Adopt(int fd, Error *error);
#endif
  HostIo *io() { return &host_.io; }
  uint64_t size() const { return size_; }
  // From now on the filter reads `byte` at `position` in place of the file's byte; positions in
  // ascending order.
  void Present(std::vector<std::pair<uint64_t, uint8_t>> bytes) { presented_ = std::move(bytes); }
  // The filter's reads end at `end`, as if the file did (a reading of one record's block reads
  // nothing beyond it); UINT64_MAX: at the file's end.
  void LimitReadsTo(uint64_t end) { readEnd_ = end; }

  // The file's own bytes, whatever is presented to the filter: up to count bytes at pos (never
  // past size()); the number read. A failure is kept as error().
  size_t ReadAt(uint64_t pos, void *dst, size_t count) override;
  // The first read failure, naming the position ("read error at byte N: ..."); empty if none.
  const Error &error() const { return error_; }

 private:
  struct Host {
    HostIo io;
    FileIo *owner;
  };
  static FileIo *From(HostIo *io);
  // Points the HostIo at the routines below, once the file is open.
  void InstallRoutines();
  bool SeekTo(uint64_t pos);
  void Fail(uint64_t pos, int errnum);
  static int32_t QAFILTER_CDECL Read(HostIo *io, void *dst, uint32_t count, uint32_t *got);
  static int32_t QAFILTER_CDECL Seek(HostIo *io, uint32_t origin, uint32_t pos);
  static int32_t QAFILTER_CDECL Tell(HostIo *io, uint32_t *pos);
  static int32_t QAFILTER_CDECL GetInfo(HostIo *io, uint32_t item, void *value);
  static int32_t QAFILTER_CDECL Seek64(HostIo *io, uint32_t origin, uint32_t low, uint32_t high);
  static int32_t QAFILTER_CDECL Tell64(HostIo *io, uint64_t *pos);
  void ApplyPresented(char *data, uint64_t start, size_t size) const;

  // Opens what the file is: checks its size and that it can be read.
  bool Opened(Error *error);

  ReadOnlyFile file_;
  uint64_t size_ = 0;
  uint64_t position_ = 0;          // where the filter's next read starts
  uint64_t readEnd_ = UINT64_MAX;  // where the filter's reads end (LimitReadsTo)
  Error error_;
  Host host_{};
  std::vector<std::pair<uint64_t, uint8_t>> presented_;
};

}  // namespace qadb::host
