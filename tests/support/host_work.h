// The bound on the host's work in a session: the bytes a MemoryIo delivered to the filter stay
// within a small multiple of the file's size plus a constant, whatever the file holds. It holds
// for a session that opens, lists the fields and reads the records a few times over; a quadratic
// walk or one that does not end breaks it at once.
#pragma once

#include <cstdint>

#include "memory_io.h"

namespace qadb::testing {

inline constexpr uint64_t kDeliveredPerFileByte = 16;
// A few buffers of the largest size option 112 can set.
inline constexpr uint64_t kDeliveredBeyondTheFile = 8u << 20;

inline uint64_t DeliveryBound(uint64_t fileSize) {
  return kDeliveredPerFileByte * fileSize + kDeliveredBeyondTheFile;
}

inline bool WithinDeliveryBound(const MemoryIo &io) {
  return const_cast<MemoryIo &>(io).counters().bytesDelivered <= DeliveryBound(io.size());
}

}  // namespace qadb::testing
