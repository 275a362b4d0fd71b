// Memory for the filter, from the process heap: the Windows heap on Windows, the C heap behind
// the same contract elsewhere. The filter takes memory only for an instance and a stream.
#pragma once

#include <stddef.h>

void *PlatformHeapAlloc(size_t bytes);
void PlatformHeapFree(void *block);

// Test builds only: makes the allocation after the next `allowed` ones fail (negative: never).
void PlatformHeapFailAfter(int allowed);
