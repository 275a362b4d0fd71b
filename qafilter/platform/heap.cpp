#include "heap.h"

#include "win_heap.h"

#ifdef QAFILTER_HEAP_FAULTS
namespace {
// Allocations still allowed before one fails; negative when none is to fail.
int g_allowed = -1;

bool NextAllocationFails() {
  if (g_allowed < 0) return false;
  if (g_allowed-- == 0) return true;
  return false;
}
}  // namespace

void PlatformHeapFailAfter(int allowed) { g_allowed = allowed; }
#else
namespace {
bool NextAllocationFails() { return false; }
}  // namespace

void PlatformHeapFailAfter(int) {}
#endif

void *PlatformHeapAlloc(size_t bytes) {
  if (NextAllocationFails()) return nullptr;
  return HeapAlloc(GetProcessHeap(), 0, bytes);
}

void PlatformHeapFree(void *block) { HeapFree(GetProcessHeap(), 0, block); }
