#include "win_heap.h"

#ifndef _WIN32
#include <stdlib.h>
#include <string.h>

namespace {
// Any non-null value serves: there is one heap, the C heap.
char g_processHeap;
}  // namespace

HANDLE GetProcessHeap() { return &g_processHeap; }

void *HeapAlloc(HANDLE heap, uint32_t flags, size_t bytes) {
  if (heap == nullptr) return nullptr;
  // Windows hands out a distinct block for a request of 0 bytes; malloc(0) may not.
  void *block = malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr && (flags & HEAP_ZERO_MEMORY) != 0) memset(block, 0, bytes);
  return block;
}

int HeapFree(HANDLE heap, uint32_t, void *block) {
  if (heap == nullptr) return 0;
  free(block);
  return 1;
}
#endif
