// The field-text reader and the cell converters. Each converter is called with the stream at
// the field's stored value and `currentField` naming the field; it delivers exactly one cell.
#pragma once

#include "filter/instance.h"

// The descriptor of the field being converted.
inline FieldDescriptor &CurrentDescriptor(FilterInstance *instance) {
  FilterState &s = instance->state;
  return s.fields[s.currentField - s.fieldGroupBase];
}

// Reads the current field's stored text into destination (at most 99 bytes and a NUL) and
// returns its length; 0 for an empty field.
int16_t ReadFieldText(char *destination, FilterInstance *instance);

// The start of every value converter: reads the field's stored text into rawText and returns
// its length; an empty field is delivered here as a null cell and gives 0.
int ReadValueText(FilterInstance *instance);

void ConvertTextCell(FilterInstance *instance);
void ConvertNumberCell(FilterInstance *instance);
void ConvertMoneyCell(FilterInstance *instance);
void ConvertDateCell(FilterInstance *instance);
void ConvertTimeCell(FilterInstance *instance);

// Writes value in decimal into text: a '-' for a negative value, then at most maxLength
// characters in all (the sign included, the first digit always), dropping the most
// significant digits that do not fit; NUL-terminated.
void ShortToDecimal(int16_t value, char *text, int16_t maxLength);
