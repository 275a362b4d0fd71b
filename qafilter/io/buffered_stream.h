// The buffered byte reader over the host's I/O object. Reading a byte is a decrement, a compare
// and a pointer step; the host is called only when the buffer runs out or a seek leaves it.
#pragma once

#include <stdint.h>

#include "qafilter.h"
#include "qaformat/chain.h"

// The value every read gives at the end of the data or on a read failure.
constexpr uint16_t kEndOfData = qaformat::kByteAtEndOfData;

// The buffer size when the host sets no option, and the largest one accepted.
constexpr uint32_t kDefaultBufferKib = 2;
constexpr uint32_t kMaxBufferKib = 1024;

struct BufferedStream {
  int32_t count;      // bytes left to read in the buffer; -1 for a moment when a read exhausts it
  uint32_t valid;     // bytes in the buffer that came from the file
  int64_t bufferPos;  // file position of the buffer's first byte
  const uint8_t *cursor;
  HostIo *io;
  BufferedStream *self;
  uint8_t *buffer;
  uint32_t capacity;
};

// Refills the buffer from where the previous one ended; returns its first byte or kEndOfData.
uint16_t StreamFill(BufferedStream *stream);

inline uint16_t StreamGetByte(BufferedStream *stream) {
  if (--stream->count >= 0) return *stream->cursor++;
  return StreamFill(stream);
}

// Two bytes, low first, kept to 16 bits: at the end of data this is 0xFEFF.
inline uint16_t StreamGetWord(BufferedStream *stream) {
  if (stream->count >= 2) {  // both in the buffer: one step instead of two
    const uint8_t *at = stream->cursor;
    stream->cursor = at + 2;
    stream->count -= 2;
    return static_cast<uint16_t>(at[0] + at[1] * 256u);
  }
  uint16_t low = StreamGetByte(stream);
  uint16_t high = StreamGetByte(stream);
  return static_cast<uint16_t>(low + high * 256u);
}

inline uint32_t StreamTell(const BufferedStream *stream) {
  return static_cast<uint32_t>(stream->bufferPos + stream->valid - stream->count);
}

// Empties the buffer and asks the host to seek; false when its seek fails.
bool StreamSeekHost(BufferedStream *stream, uint32_t position);

// Positions at an absolute byte. Returns false only when the host was asked to seek and failed.
// A position inside the buffer (the range is half-open) never calls the host.
inline bool StreamSeek(BufferedStream *stream, uint32_t position) {
  // Positions are unsigned: one of 2 GiB or more must not turn into a negative offset.
  uint64_t offset = position - static_cast<uint64_t>(stream->bufferPos);
  if (position >= static_cast<uint64_t>(stream->bufferPos) && offset < stream->valid) {
    stream->count = static_cast<int32_t>(stream->valid - offset);
    stream->cursor = stream->buffer + offset;
    return true;
  }
  return StreamSeekHost(stream, position);
}

// StreamSeek for a position the reading often stands at already (the next field, when the last
// one was read to its end): then there is nothing to do. Only a position inside the buffer counts
// as reached, so every other case seeks exactly as StreamSeek does.
inline bool StreamSeekUnlessThere(BufferedStream *stream, uint32_t position) {
  if (stream->count > 0 && StreamTell(stream) == position) return true;
  return StreamSeek(stream, position);
}

// Bytes that can be taken straight from the buffer at the cursor without a refill.
inline uint32_t StreamBuffered(const BufferedStream *stream) {
  return stream->count > 0 ? static_cast<uint32_t>(stream->count) : 0u;
}

// Creates a stream with a buffer of the size option 112 asks for; null when the heap fails.
BufferedStream *StreamCreate(HostIo *io);
// Frees the buffer and the stream; returns the host's I/O object.
HostIo *StreamDestroy(BufferedStream *stream);
