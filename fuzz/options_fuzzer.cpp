// A host session whose settings come from the input as well: the first bytes choose option
// 112 (the stream buffer size), 32- or 64-bit positioning, short reads and one failing read
// or seek, and a few record positions to read directly; the rest is the database file.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "brelix.h"
#include "checking_host.h"
#include "host_work.h"
#include "memory_io.h"
#include "qafilter.h"

namespace {

// Input layout: [0] buffer KiB, [1] flags, [2] short-read limit, [3] failing call (0: none),
// [4..11] four 16-bit record positions counted from the first block, then the file.
constexpr size_t kSettingsSize = 12;
constexpr uint32_t kFirstBlockPos = 3584;
constexpr uint32_t kTopPositions = 0xFFFF0000u;

enum Flags : uint8_t {
  kPosition64 = 1,
  kFailSeek = 2,  // the failing call is a seek rather than a read
  kSetOption = 4,
  kReadSequentially = 8,
  kSaveAndRestore = 16,
  kSection = 32,
  kNearTheTop = 64,  // record positions count from 0xFFFF0000, where 32-bit positions wrap
  kReadAgain = 128,  // a second sequential read after the first has met the end
};

uint16_t Word(const uint8_t *at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < kSettingsSize) return -1;
  const uint8_t *settings = data;
  uint8_t flags = settings[1];

  qadb::testing::MemoryIoOptions options;
  options.position64 = (flags & kPosition64) != 0;
  options.maxReadBytes = settings[2];
  if (settings[3] != 0) {
    if (flags & kFailSeek) {
      options.failSeekAt = settings[3] - 1;
    } else {
      options.failReadAt = settings[3] - 1;
    }
  }
  if (flags & kSetOption) {
    uint32_t kib = settings[0];
    UTSetGlobalOption(QAFILTER_OPTION_BUFFER_KIB, &kib, sizeof kib);
  } else {
    UTClearGlobalOption(QAFILTER_OPTION_BUFFER_KIB);
  }

  qadb::testing::MemoryIo io(data + kSettingsSize, size - kSettingsSize, options);
  qadb::fuzz::CheckingHost host;
  FilterInstance *instance = VwAllocProc();
  BufferedStream *stream = nullptr;
  VwLocalUp(io.io(), &stream, instance);
  if (stream == nullptr) {
    VwFreeProc(instance);
    return 0;
  }
  host.Register(instance);
  FilterInfo info{};
  if (VwStreamOpen(stream, 0, 0, &info, instance) == VW_OPEN_OK) {
    uint8_t saved[sizeof(StreamSaveData)];
    VwGetData(saved, instance);
    VwStreamTell(stream, instance);
    if (flags & kSection) VwStreamSection(stream, instance);
    uint32_t base = flags & kNearTheTop ? kTopPositions : kFirstBlockPos;
    for (size_t k = 0; k < 4; ++k) {
      uint16_t offset = Word(settings + 4 + 2 * k);
      if (offset != 0) VwStreamReadRecord(stream, base + offset, instance);
    }
    if (flags & kSaveAndRestore) {
      VwSetData(saved, instance);
      VwStreamSeek(stream, instance);
    }
    if (flags & kReadSequentially) VwStreamRead(stream, instance);
    if (flags & kReadAgain) VwStreamRead(stream, instance);
  }
  HostIo *back = nullptr;
  VwLocalDown(stream, &back);
  VwFreeProc(instance);
  UTClearGlobalOption(QAFILTER_OPTION_BUFFER_KIB);
  if (!qadb::testing::WithinDeliveryBound(io))
    qadb::fuzz::Fail("the host delivered more than the bound on a session");
  return 0;
}
