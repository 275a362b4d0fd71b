// Reading a field's stored bytes when they run past the end of the buffer: what the buffer holds
// is taken in runs, and the stream refills in between.
#include <string.h>

#include "records/stream_runs.h"

void StreamReadBytesAcrossFill(BufferedStream *stream, char *destination, int count) {
  auto left = static_cast<uint32_t>(count > 0 ? count : 0);
  while (left > 0) {
    const uint8_t *run = nullptr;
    uint32_t taken = StreamTakeRun(stream, left, &run);
    if (taken == 0) {
      *destination++ = static_cast<char>(StreamGetByte(stream) & 0xFFu);  // refills the buffer
      --left;
      continue;
    }
    memcpy(destination, run, taken);
    destination += taken;
    left -= taken;
  }
}
