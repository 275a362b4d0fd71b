#include "io/buffered_stream.h"

#include "filter/instance.h"
#include "platform/heap.h"
#include "platform/host_option.h"

namespace {

// Option 112 in bytes: 0 would give a buffer that can never hold a byte, so it takes the
// default; large values are capped so the byte count cannot wrap.
uint32_t BufferBytes() {
  uint32_t kib = kDefaultBufferKib;
  if (ReadHostOptionU32(QAFILTER_OPTION_BUFFER_KIB, &kib)) {
    if (kib == 0) kib = kDefaultBufferKib;
    if (kib > kMaxBufferKib) kib = kMaxBufferKib;
  }
  return kib << 10;
}

bool UsesPosition64(HostIo *io) {
  return io->getInfo != nullptr && io->getInfo(io, QAFILTER_IO_INFO_POSITION64, nullptr) == 0 &&
         io->seek64 != nullptr && io->tell64 != nullptr;
}

// Puts the host at the position the next buffer starts from; false when its seek fails.
bool PositionHost(BufferedStream *stream) {
  HostIo *io = stream->io;
  auto target = static_cast<uint64_t>(stream->bufferPos);
  if (UsesPosition64(io)) {
    uint64_t at = 0;
    io->tell64(io, &at);
    if (at == target) return true;
    return io->seek64(io, 0, static_cast<uint32_t>(target), static_cast<uint32_t>(target >> 32)) == 0;
  }
  uint32_t at = 0;
  if (io->tell != nullptr) io->tell(io, &at);
  if (at == static_cast<uint32_t>(target) && (target >> 32) == 0) return true;
  return io->seek(io, 0, static_cast<uint32_t>(target)) == 0;
}

}  // namespace

uint16_t StreamFill(BufferedStream *stream) {
  stream->bufferPos += stream->valid;
  uint32_t got = 0;
  if (PositionHost(stream)) {
    HostIo *io = stream->io;
    if (io->read(io, stream->buffer, stream->capacity, &got) != 0) got = 0;
    if (got > stream->capacity) got = stream->capacity;  // never trust a count beyond the buffer
  }
  stream->valid = got;
  stream->cursor = stream->buffer + 1;
  if (got == 0) {
    stream->count = 0;
    return kEndOfData;
  }
  stream->count = static_cast<int32_t>(got) - 1;
  return stream->buffer[0];
}

bool StreamSeekHost(BufferedStream *stream, uint32_t position) {
  stream->valid = 0;
  stream->count = 0;
  stream->bufferPos = static_cast<int64_t>(static_cast<uint64_t>(position));
  HostIo *io = stream->io;
  return io->seek(io, 0, position) == 0;
}

BufferedStream *StreamCreate(HostIo *io) {
  uint32_t capacity = BufferBytes();
  auto *stream = static_cast<BufferedStream *>(PlatformHeapAlloc(sizeof(BufferedStream)));
  if (stream == nullptr) return nullptr;
  auto *buffer = static_cast<uint8_t *>(PlatformHeapAlloc(capacity));
  if (buffer == nullptr) {
    PlatformHeapFree(stream);
    return nullptr;
  }
  stream->self = stream;
  stream->buffer = buffer;
  stream->capacity = capacity;
  stream->io = io;
  stream->count = 0;
  stream->valid = 0;
  stream->bufferPos = 0;
  stream->cursor = buffer;
  return stream;
}

HostIo *StreamDestroy(BufferedStream *stream) {
  HostIo *io = stream->io;
  if (stream->buffer != nullptr) PlatformHeapFree(stream->buffer);
  PlatformHeapFree(stream->self);
  return io;
}

extern "C" QAFILTER_API void QAFILTER_CDECL VwLocalDown(BufferedStream *stream, HostIo **io) {
  // A stream whose creation failed is null: there is nothing to free and no object to return.
  if (stream == nullptr) {
    if (io != nullptr) *io = nullptr;
    return;
  }
  HostIo *object = StreamDestroy(stream);
  if (io != nullptr) *io = object;
}

extern "C" QAFILTER_API uint32_t QAFILTER_CDECL VwStreamTell(BufferedStream *stream,
                                                             FilterInstance *instance) {
  instance->state.save.streamPos = StreamTell(stream);
  return 0;
}

extern "C" QAFILTER_API uint32_t QAFILTER_CDECL VwStreamSeek(BufferedStream *stream,
                                                             FilterInstance *instance) {
  instance->state.atRecordData = 0;  // the next sequential record reads its header again
  return StreamSeek(stream, instance->state.save.streamPos) ? 0 : VW_SEEK_FAILED;
}
