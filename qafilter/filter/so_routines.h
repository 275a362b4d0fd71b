// Calls into the host's output routines. Each call goes through the routine's slot at the
// moment of use. A slot that still holds the empty routine is not called: the call would do
// nothing, and a break answered by the empty routine counts as "go on".
#pragma once

#include "filter/instance.h"
#include "filter/so_slot_layout.h"

extern "C" void QAFILTER_CDECL SODummy(void);

inline bool SoIsDummy(VwRoutine routine) { return routine == &SODummy || routine == nullptr; }

inline uint16_t SoBreak(FilterInstance *instance, uint32_t kind, uint32_t value) {
  VwRoutine routine = instance->soRoutines[kSlotBreak];
  if (SoIsDummy(routine)) return 0;
  uint32_t answer = reinterpret_cast<SOBreakRoutine>(routine)(kind, value, instance->user1, instance->user2);
  return static_cast<uint16_t>(answer);
}

inline void SoCellText(FilterInstance *instance, const char *text) {
  VwRoutine routine = instance->soRoutines[kSlotCellText];
  if (SoIsDummy(routine)) return;
  reinterpret_cast<SOCellTextRoutine>(routine)(text, instance->user1, instance->user2);
}

// slot is kSlotCellTextFirst or kSlotCellTextNext.
inline void SoCellTextChunk(FilterInstance *instance, int slot, const char *chunk, uint32_t length,
                            uint32_t more) {
  VwRoutine routine = instance->soRoutines[slot];
  if (SoIsDummy(routine)) return;
  reinterpret_cast<SOCellTextChunkRoutine>(routine)(chunk, length, more & 0xFFFFu, instance->user1,
                                                    instance->user2);
}

// Only called once the host has registered it (instance->state.recordCells is not null).
inline void SoRecordCells(FilterInstance *instance, const uint8_t *record, uint32_t first,
                          const uint8_t *ends, uint32_t count) {
  reinterpret_cast<SORecordCellsRoutine>(instance->state.recordCells)(
      reinterpret_cast<const char *>(record), first, ends, count, instance->user1, instance->user2);
}

// slot is kSlotFieldListBegin or kSlotFieldListEnd.
inline void SoFieldListMark(FilterInstance *instance, int slot) {
  VwRoutine routine = instance->soRoutines[slot];
  if (SoIsDummy(routine)) return;
  reinterpret_cast<SOFieldListMarkRoutine>(routine)(instance->user1, instance->user2);
}

inline void SoFieldListItem(FilterInstance *instance, const FieldInfo *field) {
  VwRoutine routine = instance->soRoutines[kSlotFieldListItem];
  if (SoIsDummy(routine)) return;
  reinterpret_cast<SOFieldListItemRoutine>(routine)(field, instance->user1, instance->user2);
}

inline void SoSectionKind(FilterInstance *instance) {
  VwRoutine routine = instance->soRoutines[kSlotSectionKind];
  if (SoIsDummy(routine)) return;
  reinterpret_cast<SOSectionKindRoutine>(routine)(2, 0, 0, instance->user1, instance->user2);
}
