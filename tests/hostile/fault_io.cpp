/*
 * Wraps an in-memory host in a second HostIo table whose routines misbehave on purpose. Each
 * routine finds its FaultIo through the table pointer, counts the call and, while the limit lasts,
 * passes it on to the inner host. Reads get a poisoned destination first, and tells have their
 * answer altered afterwards.
 */
#include "fault_io.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace qadb::hostile {

uint8_t AbsentByte(const std::vector<uint8_t> &bytes) {
  std::array<bool, 256> seen{};
  // The search runs from 0xFE down to 1, so a file holding 0xFE but not 0xFD gives 0xFD; 0 and
  // 0xFF are never chosen.
  for (uint8_t b : bytes) seen[b] = true;
  // High values first: they are the least likely to pass for text.
  for (int value = 0xFE; value > 0; --value) {
    if (!seen[static_cast<size_t>(value)]) return static_cast<uint8_t>(value);
  }
  throw std::invalid_argument("the file holds every byte value: no poison left");
}

FaultIo::FaultIo(const std::vector<uint8_t> &bytes, testing::MemoryIoOptions options, PositionReport report)
    : inner_(bytes, options), report_(report), poison_(AbsentByte(bytes)) {
  host_.io.read = &Read;
  host_.io.seek = &Seek;
  host_.io.tell = &Tell;
  host_.io.getInfo = &GetInfo;
  host_.io.seek64 = &Seek64;
  host_.io.tell64 = &Tell64;
  // The owner is a plain pointer to this object, so a copied FaultIo would still lead back to the
  // original.
  host_.owner = this;
}

// The cast works only because io is the first member of Host and so shares its address.
FaultIo *FaultIo::From(HostIo *io) { return reinterpret_cast<Host *>(io)->owner; }

int32_t FaultIo::Read(HostIo *io, void *dst, uint32_t count, uint32_t *got) {
  FaultIo *self = From(io);
  // Poisoning comes before the count check, so a refused read leaves poison in dst as well.
  std::memset(dst, self->poison_, count);
  if (!self->Count()) {
    *got = 0;
    return -1;
  }
  return self->inner_.io()->read(self->inner_.io(), dst, count, got);
}

int32_t FaultIo::Seek(HostIo *io, uint32_t origin, uint32_t pos) {
  FaultIo *self = From(io);
  if (!self->Count()) return -1;
  return self->inner_.io()->seek(self->inner_.io(), origin, pos);
}

int32_t FaultIo::Tell(HostIo *io, uint32_t *pos) {
  FaultIo *self = From(io);
  if (!self->Count() || self->report_ == PositionReport::kTellFails) return -1;
  int32_t result = self->inner_.io()->tell(self->inner_.io(), pos);
  if (self->report_ == PositionReport::kOneAhead) *pos += 1;
  if (self->report_ == PositionReport::kAllBitsSet) *pos = 0xFFFFFFFFu;
  return result;
}

int32_t FaultIo::GetInfo(HostIo *io, uint32_t item, void *value) {
  FaultIo *self = From(io);
  if (!self->Count()) return -1;
  return self->inner_.io()->getInfo(self->inner_.io(), item, value);
}

int32_t FaultIo::Seek64(HostIo *io, uint32_t origin, uint32_t low, uint32_t high) {
  FaultIo *self = From(io);
  if (!self->Count()) return -1;
  return self->inner_.io()->seek64(self->inner_.io(), origin, low, high);
}

int32_t FaultIo::Tell64(HostIo *io, uint64_t *pos) {
  FaultIo *self = From(io);
  if (!self->Count() || self->report_ == PositionReport::kTellFails) return -1;
  int32_t result = self->inner_.io()->tell64(self->inner_.io(), pos);
  if (self->report_ == PositionReport::kOneAhead) *pos += 1;
  // The low 32 bits stay true: position 10 becomes 4294967306.
  if (self->report_ == PositionReport::kAllBitsSet) *pos += uint64_t{1} << 32;
  return result;
}

}  // namespace qadb::hostile
