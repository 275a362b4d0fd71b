// The field-text reader: a field's stored text into a NUL-terminated buffer of 100 bytes.
#include <string.h>

#include "filter/so_routines.h"
#include "records/converters.h"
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

int16_t ReadFieldText(char *destination, FilterInstance *instance) {
  int length = CurrentDescriptor(instance).length;
  if (length <= 0) {
    destination[0] = '\0';
    return 0;
  }
  // A longer field is cut; the record reader positions the stream for the next field itself.
  if (length > kRawTextSize - 1) length = kRawTextSize - 1;
  StreamReadBytes(instance->state.stream, destination, length);
  destination[length] = '\0';
  return static_cast<int16_t>(length);
}

int ReadValueText(FilterInstance *instance) {
  int length = ReadFieldText(instance->state.rawText, instance);
  if (length == 0) SoCellText(instance, nullptr);
  return length;
}
