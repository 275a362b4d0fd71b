// The HostIo the filter reads a database file through: a real file descriptor, 64-bit positioning
// (IoGetInfo item 24 answered with 0), reads that fill the filter's buffer whenever the file can.
// It can also present the filter with a few bytes other than the file's (see Present): how the
// stored values of typed fields reach the host unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/schema/database_schema.h"

#include "qafilter.h"

namespace qadb::host {

class FileIo : public ByteSource {
 public:
  FileIo() = default;
  ~FileIo();
  FileIo(const FileIo &) = delete;
  FileIo &operator=(const FileIo &) = delete;

  // Opens path for reading; on failure false, with *error one of "no such file", "not readable",
  // "is a directory" or the system's words.
  bool Open(const std::string &path, std::string *error);
  HostIo *io() { return &host_.io; }
  uint64_t size() const { return size_; }
  // The file's own bytes, whatever is presented to the filter.
  size_t ReadAt(uint64_t position, void *buffer, size_t size) override;
  // From now on the filter reads `byte` at `position` in place of the file's byte; positions in
  // ascending order.
  void Present(std::vector<std::pair<uint64_t, uint8_t>> bytes) { presented_ = std::move(bytes); }

 private:
  struct Host {
    HostIo io;
    FileIo *owner;
  };
  static FileIo *From(HostIo *io);
  bool SeekTo(uint64_t pos);
  static int32_t Read(HostIo *io, void *dst, uint32_t count, uint32_t *got);
  static int32_t Seek(HostIo *io, uint32_t origin, uint32_t pos);
  static int32_t Tell(HostIo *io, uint32_t *pos);
  static int32_t GetInfo(HostIo *io, uint32_t item, void *value);
  static int32_t Seek64(HostIo *io, uint32_t origin, uint32_t low, uint32_t high);
  static int32_t Tell64(HostIo *io, uint64_t *pos);
  void ApplyPresented(char *data, uint64_t start, uint32_t size) const;

  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t position_ = 0;  // the descriptor's offset, kept here so a tell needs no system call
  Host host_{};
  std::vector<std::pair<uint64_t, uint8_t>> presented_;
};

}  // namespace qadb::host
