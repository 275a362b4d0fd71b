// A HostIo over bytes in memory, for tests, fuzz targets and benchmarks. It can fail the n-th
// read or seek, return short reads, answer the 64-bit positioning question either way, and
// count the calls the filter makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qafilter.h"

namespace qadb::testing {

struct MemoryIoOptions {
  bool position64 = true;     // answer IoGetInfo item 24 with 0 and offer IoSeek64/IoTell64
  int failReadAt = -1;        // the n-th read (0-based) fails; -1: none
  int failSeekAt = -1;        // the n-th seek, 32- or 64-bit (0-based), fails; -1: none
  bool failAllSeeks = false;
  uint32_t maxReadBytes = 0;  // a read returns at most this many bytes; 0: no limit
};

struct MemoryIoCounters {
  int reads = 0;
  int seeks = 0;
  int seeks64 = 0;
  int tells = 0;
  int tells64 = 0;
  int getInfos = 0;
  std::vector<uint64_t> seekTargets;
};

class MemoryIo {
 public:
  explicit MemoryIo(std::vector<uint8_t> bytes, MemoryIoOptions options = {});
  MemoryIo(const uint8_t *data, size_t size, MemoryIoOptions options = {});

  // The object to hand to VwLocalUp: the nine members first, this object's state after them.
  HostIo *io() { return &host_.io; }
  static MemoryIo *From(HostIo *io);

  MemoryIoOptions &options() { return options_; }
  MemoryIoCounters &counters() { return counters_; }
  uint64_t position() const { return position_; }
  const uint8_t *data() const { return data_; }
  size_t size() const { return size_; }

 private:
  struct Host {
    HostIo io;
    MemoryIo *owner;
  };
  static int32_t QAFILTER_CDECL Read(HostIo *io, void *dst, uint32_t count, uint32_t *got);
  static int32_t QAFILTER_CDECL Seek(HostIo *io, uint32_t origin, uint32_t pos);
  static int32_t QAFILTER_CDECL Tell(HostIo *io, uint32_t *pos);
  static int32_t QAFILTER_CDECL GetInfo(HostIo *io, uint32_t item, void *value);
  static int32_t QAFILTER_CDECL Seek64(HostIo *io, uint32_t origin, uint32_t low, uint32_t high);
  static int32_t QAFILTER_CDECL Tell64(HostIo *io, uint64_t *pos);
  bool SeekFails();
  void Init();

  std::vector<uint8_t> owned_;
  const uint8_t *data_;
  size_t size_;
  MemoryIoOptions options_;
  MemoryIoCounters counters_;
  uint64_t position_ = 0;
  Host host_{};
};

}  // namespace qadb::testing
