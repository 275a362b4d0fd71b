/*
 * Answers the filter's I/O calls from bytes in memory, with faults on request. Each static routine
 * finds its object through From, counts itself in Call, and applies the configured failure before
 * it answers. Seeks set position_, reads advance it, and tells report it through Report, which may
 * distort it. CopyOut supplies the content, including the part past the held bytes.
 */
#include "memory_io.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace qadb::testing {

// owned_ is declared before data_ and size_, so it is filled when they are read from it. The other
// constructor borrows its bytes, which must outlive the object.
MemoryIo::MemoryIo(std::vector<uint8_t> bytes, MemoryIoOptions options)
    : owned_(std::move(bytes)), data_(owned_.data()), size_(owned_.size()), options_(std::move(options)) {
  Init();
}

MemoryIo::MemoryIo(const uint8_t *data, size_t size, MemoryIoOptions options)
    : data_(data), size_(size), options_(std::move(options)) {
  Init();
}

void MemoryIo::Init() {
  host_.io.read = &Read;
  host_.io.seek = &Seek;
  host_.io.tell = &Tell;
  host_.io.getInfo = &GetInfo;
  host_.io.seek64 = &Seek64;
  host_.io.tell64 = &Tell64;
  // The address is stored here, so the object must stay in place while the filter uses io().
  host_.owner = this;
}

// The cast works because HostIo is the first member of Host and so shares its address. Only a
// pointer from io() may be passed.
MemoryIo *MemoryIo::From(HostIo *io) { return reinterpret_cast<Host *>(io)->owner; }

// Counts before comparing: with a limit of 3, calls 1 to 3 pass and the fourth fails, which is
// also when runaway() turns true.
bool MemoryIo::Call() { return ++counters_.calls <= options_.callLimit || options_.callLimit == 0; }

// Expects the current seek to be counted already, so n - 1 is its 0-based number across both kinds
// of seek. With failSeekAt at 0, the first seek has n = 1 and fails.
bool MemoryIo::SeekFails() {
  int n = counters_.seeks + counters_.seeks64;
  return options_.failAllSeeks || n - 1 == options_.failSeekAt;
}

// A failing seek is still recorded but leaves the position alone. A target past the end is
// accepted, and the next read there delivers 0 bytes.
bool MemoryIo::SeekTo(uint64_t pos) {
  if (options_.keepSeekTargets) counters_.seekTargets.push_back(pos);
  if (SeekFails()) return false;
  position_ = pos;
  return true;
}

void MemoryIo::CopyOut(uint8_t *dst, uint64_t from, uint64_t count) const {
  if (from < size_) {
    uint64_t held = count < size_ - from ? count : size_ - from;
    std::memcpy(dst, data_ + from, static_cast<size_t>(held));
    dst += held;
    from += held;
    count -= held;
  }
  const std::vector<uint8_t> &pattern = options_.pattern;
  if (pattern.empty()) {
    std::memset(dst, 0, static_cast<size_t>(count));
    return;
  }
  // With 10 held bytes and a 4-byte pattern, 5 bytes from position 13 start at pattern index 3: a
  // run of 1, then a run of 4 from index 0.
  uint64_t at = (from - size_) % pattern.size();
  while (count > 0) {
    uint64_t run = pattern.size() - at < count ? pattern.size() - at : count;
    std::memcpy(dst, pattern.data() + at, static_cast<size_t>(run));
    dst += run;
    count -= run;
    at = 0;
  }
}

int32_t MemoryIo::Read(HostIo *io, void *dst, uint32_t count, uint32_t *got) {
  MemoryIo *self = From(io);
  // Done before any failure check, so a failed read leaves poison as well, and a short one leaves
  // it after the delivered bytes.
  if (self->options_.poison >= 0) std::memset(dst, self->options_.poison, count);
  if (!self->Call()) {
    *got = 0;
    return -1;
  }
  int n = self->counters_.reads++;
  if (count > self->counters_.largestRead) self->counters_.largestRead = count;
  if (n == self->options_.failReadAt) {
    *got = 0;
    return -1;
  }
  uint64_t size = self->size();
  // The comparison keeps the unsigned subtraction from wrapping when a seek went past the end.
  uint64_t left = self->position_ < size ? size - self->position_ : 0;
  uint64_t take = count < left ? count : left;
  if (self->options_.maxReadBytes != 0 && take > self->options_.maxReadBytes)
    take = self->options_.maxReadBytes;
  if (take > 0) self->CopyOut(static_cast<uint8_t *>(dst), self->position_, take);
  self->position_ += take;
  self->counters_.bytesDelivered += take;
  *got = static_cast<uint32_t>(take);
  // Reading at the end of the file is a success with a count of 0, not an error.
  return 0;
}

// The origin is ignored: pos counts from the start of the file.
int32_t MemoryIo::Seek(HostIo *io, uint32_t, uint32_t pos) {
  MemoryIo *self = From(io);
  if (!self->Call()) return -1;
  self->counters_.seeks++;
  return self->SeekTo(pos) ? 0 : -1;
}

int32_t MemoryIo::Seek64(HostIo *io, uint32_t, uint32_t low, uint32_t high) {
  MemoryIo *self = From(io);
  if (!self->Call()) return -1;
  self->counters_.seeks64++;
  return self->SeekTo((static_cast<uint64_t>(high) << 32) | low) ? 0 : -1;
}

// The position a tell answers with; false when the tell is to fail. allBitsSet is what the
// kAllBitsSet report gives.
bool MemoryIo::Report(uint64_t allBitsSet, uint64_t *pos) const {
  switch (options_.report) {
    case PositionReport::kTellFails:
      return false;
    case PositionReport::kAllBitsSet:
      *pos = allBitsSet;
      return true;
    case PositionReport::kOneAhead:
      *pos = position_ + 1;
      return true;
    case PositionReport::kTrue:
      break;
  }
  *pos = position_;
  return true;
}

int32_t MemoryIo::Tell(HostIo *io, uint32_t *pos) {
  MemoryIo *self = From(io);
  if (!self->Call()) return -1;
  self->counters_.tells++;
  uint64_t at = 0;
  // The 64-bit position is cut to its low half for this tell, so 2^32 + 5 is reported as 5.
  if (!self->Report(0xFFFFFFFFu, &at)) return -1;
  *pos = static_cast<uint32_t>(at);
  return 0;
}

int32_t MemoryIo::Tell64(HostIo *io, uint64_t *pos) {
  MemoryIo *self = From(io);
  if (!self->Call()) return -1;
  self->counters_.tells64++;
  return self->Report(self->position_ + (uint64_t{1} << 32), pos) ? 0 : -1;
}

int32_t MemoryIo::GetInfo(HostIo *io, uint32_t item, void *) {
  MemoryIo *self = From(io);
  if (!self->Call()) return -1;
  self->counters_.getInfos++;
  return item == QAFILTER_IO_INFO_POSITION64 && self->options_.position64 ? 0 : -1;
}

// Gives a value from 1 to 0xFE. Zero is never chosen, so the poison also differs from the zeros
// CopyOut writes when there is no pattern.
uint8_t AbsentByte(const std::vector<uint8_t> &bytes) {
  std::array<bool, 256> seen{};
  for (uint8_t b : bytes) seen[b] = true;
  // High values first: they are the least likely to pass for text.
  for (int value = 0xFE; value > 0; --value) {
    if (!seen[static_cast<size_t>(value)]) return static_cast<uint8_t>(value);
  }
  throw std::invalid_argument("the file holds every byte value: no poison left");
}

}  // namespace qadb::testing
