// The process-heap calls the filter makes, with the Windows contract, for builds without
// Windows: one process heap over the C heap.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#include <windows.h>
#else
typedef void *HANDLE;
constexpr uint32_t HEAP_ZERO_MEMORY = 0x00000008;

// The one heap of the process; never null.
HANDLE GetProcessHeap();
// A block of `bytes` (zeroed with HEAP_ZERO_MEMORY), or null when memory is exhausted.
void *HeapAlloc(HANDLE heap, uint32_t flags, size_t bytes);
// Frees a block from HeapAlloc; a null block is accepted. Returns nonzero on success.
int HeapFree(HANDLE heap, uint32_t flags, void *block);
#endif
