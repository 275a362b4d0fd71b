// The field-text reader and the cell converters. Each converter is called with the stream at
// the field's stored value and the field's descriptor; it delivers exactly one cell.
#pragma once

#include "filter/instance.h"
#include "filter/so_routines.h"
#include "records/stream_runs.h"

// Reads the field's stored text into destination (at most 99 bytes and a NUL) and returns its
// length; 0 for an empty field. Inline: every value cell starts here.
inline int16_t ReadFieldText(char *destination, FilterInstance *instance, const FieldDescriptor &field) {
  int length = field.length;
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

// A value's stored text (at most 99 bytes), not NUL-terminated: straight in the stream's buffer
// when it holds the whole value, so that most values are never copied, else copied into rawText.
struct StoredText {
  const char *text;
  int length;
};

// The start of every value converter: takes the field's stored text as ReadFieldText would and
// returns it; an empty field is delivered here as a null cell and gives a length of 0.
inline StoredText TakeValueText(FilterInstance *instance, const FieldDescriptor &field) {
  FilterState &state = instance->state;
  int length = field.length;
  if (length > kRawTextSize - 1) length = kRawTextSize - 1;
  BufferedStream *stream = state.stream;
  if (length > 0 && stream->count >= length) {
    const auto *text = reinterpret_cast<const char *>(stream->cursor);
    stream->cursor += length;
    stream->count -= length;
    return {text, length};
  }
  length = ReadFieldText(state.rawText, instance, field);
  if (length == 0) SoCellText(instance, nullptr);
  return {state.rawText, length};
}

// The stored text as a NUL-terminated cell of its own, for the values shown as stored: in
// rawText, copied there when it still lies in the stream's buffer.
inline const char *StoredTextCell(FilterInstance *instance, StoredText value) {
  char *raw = instance->state.rawText;
  if (value.text != raw) {
    CopyBytes(raw, value.text, static_cast<size_t>(value.length));
    raw[value.length] = '\0';
  }
  return raw;
}

void ConvertTextCell(FilterInstance *instance, const FieldDescriptor &field);
void ConvertNumberCell(FilterInstance *instance, const FieldDescriptor &field);
void ConvertMoneyCell(FilterInstance *instance, const FieldDescriptor &field);
void ConvertDateCell(FilterInstance *instance, const FieldDescriptor &field);
void ConvertTimeCell(FilterInstance *instance, const FieldDescriptor &field);

// Writes value in decimal into text: a '-' for a negative value, then at most maxLength
// characters in all (the sign included, the first digit always), dropping the most
// significant digits that do not fit; NUL-terminated.
void ShortToDecimal(int16_t value, char *text, int16_t maxLength);

// Hands the field to its type's converter; anything else is delivered as text. A switch of
// direct calls, inline in the record loop: no table load and no indirect call per cell.
inline void ConvertCell(FilterInstance *instance, const FieldDescriptor &field) {
  switch (field.type) {
    case kNumber:
      ConvertNumberCell(instance, field);
      break;
    case kMoney:
      ConvertMoneyCell(instance, field);
      break;
    case kDate:
      ConvertDateCell(instance, field);
      break;
    case kTime:
      ConvertTimeCell(instance, field);
      break;
    default:
      ConvertTextCell(instance, field);
      break;
  }
}
