// The host side of every fuzz target: SO routines that look at everything the filter hands
// over and abort on a cell that is not what the filter promises (a text without its NUL inside
// the cell buffer, a chunk longer than a chunk can be, a field name without its NUL). Reading
// every delivered byte also lets AddressSanitizer see a pointer that leaves the filter's memory.
#pragma once

#include <cstdint>

#include "qafilter.h"

namespace qadb::fuzz {

class CheckingHost {
 public:
  // VwSetUser with this host, then VwSetSoRtn for every routine the filter calls.
  void Register(FilterInstance *instance);

  uint64_t cells = 0;
  uint64_t breaks = 0;
  uint64_t checksum = 0;       // keeps the reads of every delivered byte
  bool chunksPending = false;  // the last chunk said more follow
};

}  // namespace qadb::fuzz
