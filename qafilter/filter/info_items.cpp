// VwGetInfo: fixed information items, written byte for byte.
#include <string.h>

#include "filter/instance.h"

namespace {

struct InfoItem {
  uint8_t size;
  uint8_t bytes[12];
};

constexpr uint16_t kSaveDataSize = sizeof(StreamSaveData);
constexpr uint16_t kPrivateSize = offsetof(FilterInstance, soRoutines);
constexpr uint16_t kRoutineTableSize = sizeof(VwRoutine) * VW_ROUTINE_TABLE_SLOTS;

constexpr InfoItem U16(uint16_t value) {
  // Low byte first whatever the machine's byte order: 440 (0x01B8) is stored as B8 01.
  return {2, {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)}};
}

// Indexed by item number; entry 0 only fills the place, as VwGetInfo refuses item 0.
constexpr InfoItem kItems[VW_INFO_LAST + 1] = {
    {0, {}},
    U16(kSaveDataSize),
    U16(kPrivateSize),
    U16(kRoutineTableSize),
    U16(400),
    U16(440),
    U16(1),
    U16(0x04B8),
    {12, {'M', 'a', 'y', ' ', '1', '5', ' ', '2', '0', '2', '0', 0}},
    {9, {'1', '0', ':', '4', '6', ':', '3', '0', 0}},
    U16(0),
    U16(0),
    {4, {0x78, 0x56, 0x34, 0x12}},
    {4, {0, 0, 0, 0}},
};

}  // namespace

// Returns 0 and leaves the buffer alone for an unknown item; otherwise the buffer must have room
// for that item's size, up to 12 bytes.
extern "C" QAFILTER_API uint32_t QAFILTER_CDECL VwGetInfo(void *buffer, uint16_t item) {
  if (item == 0 || item > VW_INFO_LAST) return 0;
  memcpy(buffer, kItems[item].bytes, kItems[item].size);
  return 1;
}
