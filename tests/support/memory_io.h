// The one HostIo over bytes in memory, for unit tests, hostile-input tests, fuzz targets and
// benchmarks. It can fail the n-th read or seek, return short reads, answer the 64-bit positioning
// question either way, report positions that are not the real ones, poison every byte a read did
// not fill, offer a file larger than the bytes it holds (the rest a repeated pattern, for files of
// gigabytes), stop a runaway session after a bound on calls, and count what the filter asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qafilter.h"

namespace qadb::testing {

enum class PositionReport {
  kTrue,
  kOneAhead,    // the real position + 1
  kAllBitsSet,  // 0xFFFFFFFF, or 2^32 + position for the 64-bit tell
  kTellFails,   // the tell routine fails without storing anything
};

struct MemoryIoOptions {
  bool position64 = true;  // answer IoGetInfo item 24 with 0 and offer IoSeek64/IoTell64
  int failReadAt = -1;     // the n-th read (0-based) fails; -1: none
  int failSeekAt = -1;     // the n-th seek, 32- or 64-bit (0-based), fails; -1: none
  bool failAllSeeks = false;
  uint32_t maxReadBytes = 0;  // a read returns at most this many bytes; 0: no limit
  PositionReport report = PositionReport::kTrue;
  int poison = -1;         // before every read the whole destination is set to this byte; -1: not
  uint64_t callLimit = 0;  // past this many calls every call fails; 0: no limit
  // The file's size when larger than the bytes held: the bytes, then `pattern` over and over
  // (zeros when empty) up to this size. 0: the bytes alone.
  uint64_t virtualSize = 0;
  std::vector<uint8_t> pattern = {};
  bool keepSeekTargets = true;  // record every seek's position in the counters
};

struct MemoryIoCounters {
  int reads = 0;
  int seeks = 0;
  int seeks64 = 0;
  int tells = 0;
  int tells64 = 0;
  int getInfos = 0;
  uint64_t calls = 0;           // every call, failed ones too
  uint64_t bytesDelivered = 0;  // bytes the reads handed to the filter
  uint32_t largestRead = 0;     // the most bytes one read asked for: the filter's buffer size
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
  // The file's size as the filter sees it (the virtual size where one is set).
  uint64_t size() const { return options_.virtualSize > size_ ? options_.virtualSize : size_; }
  // True when the session made more calls than the limit allows, so it would not have ended.
  bool runaway() const { return options_.callLimit != 0 && counters_.calls > options_.callLimit; }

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
  bool Call();  // counts a call; false once past the limit
  bool SeekFails();
  bool SeekTo(uint64_t pos);
  bool Report(uint64_t allBitsSet, uint64_t *pos) const;
  void CopyOut(uint8_t *dst, uint64_t from, uint64_t count) const;
  void Init();

  std::vector<uint8_t> owned_;
  const uint8_t *data_;
  size_t size_;
  MemoryIoOptions options_;
  MemoryIoCounters counters_;
  uint64_t position_ = 0;
  Host host_{};
};

// A byte value that does not occur in bytes (for MemoryIoOptions::poison); throws when every
// value does.
uint8_t AbsentByte(const std::vector<uint8_t> &bytes);

}  // namespace qadb::testing
