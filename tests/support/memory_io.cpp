#include "memory_io.h"

#include <cstring>

namespace qadb::testing {

MemoryIo::MemoryIo(std::vector<uint8_t> bytes, MemoryIoOptions options)
    : owned_(std::move(bytes)), data_(owned_.data()), size_(owned_.size()), options_(options) {
  Init();
}

MemoryIo::MemoryIo(const uint8_t *data, size_t size, MemoryIoOptions options)
    : data_(data), size_(size), options_(options) {
  Init();
}

void MemoryIo::Init() {
  host_.io.read = &Read;
  host_.io.seek = &Seek;
  host_.io.tell = &Tell;
  host_.io.getInfo = &GetInfo;
  host_.io.seek64 = &Seek64;
  host_.io.tell64 = &Tell64;
  host_.owner = this;
}

MemoryIo *MemoryIo::From(HostIo *io) { return reinterpret_cast<Host *>(io)->owner; }

bool MemoryIo::SeekFails() {
  int n = counters_.seeks + counters_.seeks64;
  return options_.failAllSeeks || n - 1 == options_.failSeekAt;
}

int32_t MemoryIo::Read(HostIo *io, void *dst, uint32_t count, uint32_t *got) {
  MemoryIo *self = From(io);
  int n = self->counters_.reads++;
  if (n == self->options_.failReadAt) {
    *got = 0;
    return -1;
  }
  uint64_t left = self->position_ < self->size_ ? self->size_ - self->position_ : 0;
  uint64_t take = count < left ? count : left;
  if (self->options_.maxReadBytes != 0 && take > self->options_.maxReadBytes) take = self->options_.maxReadBytes;
  if (take > 0) std::memcpy(dst, self->data_ + self->position_, static_cast<size_t>(take));
  self->position_ += take;
  *got = static_cast<uint32_t>(take);
  return 0;
}

int32_t MemoryIo::Seek(HostIo *io, uint32_t, uint32_t pos) {
  MemoryIo *self = From(io);
  self->counters_.seeks++;
  self->counters_.seekTargets.push_back(pos);
  if (self->SeekFails()) return -1;
  self->position_ = pos;
  return 0;
}

int32_t MemoryIo::Tell(HostIo *io, uint32_t *pos) {
  MemoryIo *self = From(io);
  self->counters_.tells++;
  *pos = static_cast<uint32_t>(self->position_);
  return 0;
}

int32_t MemoryIo::GetInfo(HostIo *io, uint32_t item, void *) {
  MemoryIo *self = From(io);
  self->counters_.getInfos++;
  return item == QAFILTER_IO_INFO_POSITION64 && self->options_.position64 ? 0 : -1;
}

int32_t MemoryIo::Seek64(HostIo *io, uint32_t, uint32_t low, uint32_t high) {
  MemoryIo *self = From(io);
  self->counters_.seeks64++;
  uint64_t pos = (static_cast<uint64_t>(high) << 32) | low;
  self->counters_.seekTargets.push_back(pos);
  if (self->SeekFails()) return -1;
  self->position_ = pos;
  return 0;
}

int32_t MemoryIo::Tell64(HostIo *io, uint64_t *pos) {
  MemoryIo *self = From(io);
  self->counters_.tells64++;
  *pos = self->position_;
  return 0;
}

}  // namespace qadb::testing
