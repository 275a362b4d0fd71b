// A HostIo in front of MemoryIo for hostile-input tests. Before every read it fills the whole
// destination with a poison byte that the file does not hold, so any buffer byte the read did
// not fill shows up in a cell as that byte. It can also report positions that are not the real
// ones, and it stops a runaway session: past a bound on host calls every call fails.
#pragma once

#include <cstdint>
#include <vector>

#include "memory_io.h"
#include "qafilter.h"

namespace qadb::hostile {

enum class PositionReport {
  kTrue,
  kOneAhead,    // the real position + 1
  kAllBitsSet,  // 0xFFFFFFFF, or 2^32 + position for the 64-bit tell
  kTellFails,   // the tell routine fails without storing anything
};

class FaultIo {
 public:
  FaultIo(const std::vector<uint8_t> &bytes, testing::MemoryIoOptions options,
          PositionReport report = PositionReport::kTrue);

  HostIo *io() { return &host_.io; }
  testing::MemoryIo &inner() { return inner_; }
  uint8_t poison() const { return poison_; }
  // True when the session made so many host calls that it would not have ended.
  bool runaway() const { return calls_ > kCallLimit; }

 private:
  static constexpr uint64_t kCallLimit = 5'000'000;

  struct Host {
    HostIo io;
    FaultIo *owner;
  };
  static FaultIo *From(HostIo *io);
  bool Count() { return ++calls_ <= kCallLimit; }
  static int32_t QAFILTER_CDECL Read(HostIo *io, void *dst, uint32_t count, uint32_t *got);
  static int32_t QAFILTER_CDECL Seek(HostIo *io, uint32_t origin, uint32_t pos);
  static int32_t QAFILTER_CDECL Tell(HostIo *io, uint32_t *pos);
  static int32_t QAFILTER_CDECL GetInfo(HostIo *io, uint32_t item, void *value);
  static int32_t QAFILTER_CDECL Seek64(HostIo *io, uint32_t origin, uint32_t low, uint32_t high);
  static int32_t QAFILTER_CDECL Tell64(HostIo *io, uint64_t *pos);

  testing::MemoryIo inner_;
  PositionReport report_;
  uint8_t poison_;
  uint64_t calls_ = 0;
  Host host_{};
};

// A byte value that does not occur in bytes.
uint8_t AbsentByte(const std::vector<uint8_t> &bytes);

}  // namespace qadb::hostile
