// The one host option the filter reads: the stream buffer size in KiB.
#pragma once

#include <stdint.h>

// Returns true and the option's first four bytes when the host has set the option.
bool ReadHostOptionU32(uint32_t option, uint32_t *value);
