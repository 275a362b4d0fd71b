// Taking a field's bytes out of the stream a run at a time: what the buffer already holds is
// copied in one go, and the stream is asked for a byte only when the buffer runs out.
#pragma once

#include <stdint.h>

#include "io/buffered_stream.h"
#include "records/small_copy.h"

// Takes up to max bytes straight from the buffer without a refill; returns how many (0 when
// the buffer is empty) and sets *run to the first of them.
inline uint32_t StreamTakeRun(BufferedStream *stream, uint32_t max, const uint8_t **run) {
  uint32_t count = StreamBuffered(stream);
  if (count > max) count = max;
  *run = stream->cursor;
  stream->cursor += count;
  stream->count -= static_cast<int32_t>(count);
  return count;
}

// StreamReadBytes when the buffer does not hold all the bytes.
void StreamReadBytesAcrossFill(BufferedStream *stream, char *destination, int count);

// Copies count bytes to destination; past the end of the data each byte reads as 0xFF, the
// low byte of kEndOfData. Bytes the buffer holds are copied in one go.
inline void StreamReadBytes(BufferedStream *stream, char *destination, int count) {
  if (count > 0 && stream->count >= count) {
    CopyBytes(destination, stream->cursor, static_cast<size_t>(count));
    stream->cursor += count;
    stream->count -= count;
    return;
  }
  StreamReadBytesAcrossFill(stream, destination, count);
}
