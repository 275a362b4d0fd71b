// VwGetRtns: the host's routine table, filled slot by slot as the host's table version allows.
#include "filter/instance.h"

namespace {

// Versions from which each range of slots is written; slots 34 and 35 are nulled always.
struct SlotRange {
  int first;
  int last;
  uint16_t fromVersion;
  VwRoutine (*value)(int slot);
};

// Indexes the array without a bounds check, so only ranges that end by slot 18 may name it. Slots
// 15 and 16 have no routine and give null.
VwRoutine EntryPoint(int slot) {
  static const VwRoutine kEntries[] = {
      reinterpret_cast<VwRoutine>(&VwStreamOpen),  reinterpret_cast<VwRoutine>(&VwStreamSection),
      reinterpret_cast<VwRoutine>(&VwStreamRead),  reinterpret_cast<VwRoutine>(&VwStreamTell),
      reinterpret_cast<VwRoutine>(&VwStreamSeek),  reinterpret_cast<VwRoutine>(&VwGetInfo),
      reinterpret_cast<VwRoutine>(&VwGetData),     reinterpret_cast<VwRoutine>(&VwSetData),
      reinterpret_cast<VwRoutine>(&VwLocalUp),     reinterpret_cast<VwRoutine>(&VwLocalDown),
      reinterpret_cast<VwRoutine>(&VwAllocProc),   reinterpret_cast<VwRoutine>(&VwFreeProc),
      reinterpret_cast<VwRoutine>(&VwSetUser),     reinterpret_cast<VwRoutine>(&VwSetSoRtn),
      reinterpret_cast<VwRoutine>(&SODummy),       nullptr,
      nullptr,                                     reinterpret_cast<VwRoutine>(&VwStreamReadRecord),
      reinterpret_cast<VwRoutine>(&VwDoSpecial),
  };
  return kEntries[slot];
}

// Writes null rather than skipping the slot, so a slot the host's version covers does not keep its
// old contents.
VwRoutine Null(int) { return nullptr; }

// Version 19 gets slots 0 to 18 plus 34 and 35; version 30 is the first to get all 36.
constexpr SlotRange kSlotRanges[] = {
    {0, 17, 1, EntryPoint},
    {18, 18, 19, EntryPoint},
    {19, 22, 23, Null},
    {23, 33, 30, Null},
    {34, 35, 0, Null},
};

}  // namespace

extern "C" QAFILTER_API void QAFILTER_CDECL VwGetRtns(VwRoutine *table, uint16_t version) {
  for (const SlotRange &range : kSlotRanges) {
    // A range above the host's version is left as it was, not nulled. The later ranges are still
    // tried, so the table needs room for 36 slots even at version 0.
    if (version < range.fromVersion) continue;
    for (int slot = range.first; slot <= range.last; ++slot) table[slot] = range.value(slot);
  }
}
