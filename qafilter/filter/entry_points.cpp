// The instance, the user values, the save data and the SO routine table.
#include <string.h>

#include "filter/instance.h"
#include "filter/so_routines.h"
#include "platform/heap.h"

extern "C" QAFILTER_API FilterInstance *QAFILTER_CDECL VwAllocProc(void) {
  auto *instance = static_cast<FilterInstance *>(PlatformHeapAlloc(sizeof(FilterInstance)));
  if (instance == nullptr) return nullptr;
  memset(instance, 0, sizeof(FilterInstance));
  instance->self = instance;
  return instance;
}

extern "C" QAFILTER_API void QAFILTER_CDECL VwFreeProc(FilterInstance *instance) {
  if (instance->self != nullptr) PlatformHeapFree(instance->self);
}

extern "C" QAFILTER_API void QAFILTER_CDECL VwSetUser(VwUser user1, VwUser user2, FilterInstance *instance) {
  instance->user1 = user1;
  instance->user2 = user2;
}

extern "C" QAFILTER_API void QAFILTER_CDECL VwGetData(void *dst16, FilterInstance *instance) {
  memcpy(dst16, &instance->state.save, sizeof(StreamSaveData));
}

extern "C" QAFILTER_API void QAFILTER_CDECL VwSetData(const void *src16, FilterInstance *instance) {
  memcpy(&instance->state.save, src16, sizeof(StreamSaveData));
}

extern "C" QAFILTER_API uint32_t QAFILTER_CDECL VwDoSpecial(void) { return 0; }

extern "C" QAFILTER_API void QAFILTER_CDECL SODummy(void) {}

// The same routine under the names hosts look for (the Windows module definition exports these
// names as SODummy too; the aliases serve programs that link the filter statically). g++ infers
// nothrow for SODummy when optimising and wants its aliases to say so; clang refuses the attribute
// on a function declared without it.
#ifdef __clang__
#define QAFILTER_ALIAS_OF_DUMMY __attribute__((alias("SODummy")))
#else
#define QAFILTER_ALIAS_OF_DUMMY __attribute__((nothrow, alias("SODummy")))
#endif
extern "C" QAFILTER_API void QAFILTER_CDECL VwStreamClose(void) QAFILTER_ALIAS_OF_DUMMY;
extern "C" QAFILTER_API void QAFILTER_CDECL VwGetSectionData(void) QAFILTER_ALIAS_OF_DUMMY;
extern "C" QAFILTER_API void QAFILTER_CDECL VwSetSectionData(void) QAFILTER_ALIAS_OF_DUMMY;

extern "C" QAFILTER_API void QAFILTER_CDECL VwSetSoRtn(int16_t number, VwRoutine routine,
                                                       FilterInstance *instance) {
  if (number == SO_RECORD_CELLS) {
    instance->state.recordCells = SoIsDummy(routine) ? nullptr : routine;
    return;
  }
  if (number < SO_ROUTINE_FIRST || number > SO_ROUTINE_LAST) return;
  int slot = kSoSlotMap.slotOf[number];
  if (slot < 0) return;
  instance->soRoutines[slot] = routine != nullptr ? routine : reinterpret_cast<VwRoutine>(&SODummy);
}

extern "C" QAFILTER_API void QAFILTER_CDECL VwLocalUp(HostIo *io, BufferedStream **stream,
                                                      FilterInstance *instance) {
  *stream = StreamCreate(io);
  instance->state.recordCells = nullptr;
  for (int number = SO_ROUTINE_FIRST; number <= SO_ROUTINE_LAST; ++number) {
    int slot = kSoSlotMap.slotOf[number];
    if (slot >= 0) instance->soRoutines[slot] = reinterpret_cast<VwRoutine>(&SODummy);
  }
}
