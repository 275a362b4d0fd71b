// The field-text reader and the cell converters. Each converter is called with the stream at
// the field's stored value and `currentField` naming the field; it delivers exactly one cell.
#pragma once

#include "filter/instance.h"
#include "filter/so_routines.h"
#include "records/stream_runs.h"

// The descriptor of the field being converted.
inline FieldDescriptor &CurrentDescriptor(FilterInstance *instance) {
  FilterState &state = instance->state;
  return state.fields[state.currentField - state.fieldGroupBase];
}

// Reads the current field's stored text into destination (at most 99 bytes and a NUL) and
// returns its length; 0 for an empty field. Inline: every value cell starts here.
inline int16_t ReadFieldText(char *destination, FilterInstance *instance) {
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

// A value's stored text (at most 99 bytes), not NUL-terminated: straight in the stream's buffer
// when it holds the whole value, so that most values are never copied, else copied into rawText.
struct StoredText {
  const char *text;
  int length;
};

// The start of every value converter: takes the field's stored text as ReadFieldText would and
// returns it; an empty field is delivered here as a null cell and gives a length of 0.
inline StoredText TakeValueText(FilterInstance *instance) {
  FilterState &state = instance->state;
  int length = CurrentDescriptor(instance).length;
  if (length > kRawTextSize - 1) length = kRawTextSize - 1;
  BufferedStream *stream = state.stream;
  if (length > 0 && stream->count >= length) {
    const auto *text = reinterpret_cast<const char *>(stream->cursor);
    stream->cursor += length;
    stream->count -= length;
    return {text, length};
  }
  length = ReadFieldText(state.rawText, instance);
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

void ConvertTextCell(FilterInstance *instance);
void ConvertNumberCell(FilterInstance *instance);
void ConvertMoneyCell(FilterInstance *instance);
void ConvertDateCell(FilterInstance *instance);
void ConvertTimeCell(FilterInstance *instance);

// Writes value in decimal into text: a '-' for a negative value, then at most maxLength
// characters in all (the sign included, the first digit always), dropping the most
// significant digits that do not fit; NUL-terminated.
void ShortToDecimal(int16_t value, char *text, int16_t maxLength);

using Converter = void (*)(FilterInstance *);

// The converter for a FieldType; anything else is delivered as text. A table, looked up once
// per field.
inline constexpr Converter kConverters[] = {ConvertTextCell, ConvertTextCell,   ConvertTextCell,
                                            ConvertTextCell, ConvertNumberCell, ConvertMoneyCell,
                                            ConvertDateCell, ConvertTimeCell};

static_assert(kConverters[kNumber] == ConvertNumberCell && kConverters[kMoney] == ConvertMoneyCell &&
              kConverters[kDate] == ConvertDateCell && kConverters[kTime] == ConvertTimeCell);

inline Converter ConverterFor(uint16_t type) {
  return type < sizeof kConverters / sizeof kConverters[0] ? kConverters[type] : ConvertTextCell;
}
