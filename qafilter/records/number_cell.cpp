// Number cells: the stored text "1234.5" shown with grouping by three, the database's decimal
// separator and a fixed number of decimals (or the fraction as stored). Nothing is rounded and
// nothing is checked to be a digit.
#include "filter/so_routines.h"
#include "qaformat/display.h"
#include "records/cell_text.h"
#include "records/converters.h"
#include "records/find_byte.h"

namespace {
constexpr uint8_t kFractionAsStored = 127;
}  // namespace

void ConvertNumberCell(FilterInstance *instance, const FieldDescriptor &field) {
  StoredText value = TakeValueText(instance, field);
  if (value.length == 0) return;
  FilterState &state = instance->state;
  const char *text = value.text;
  int length = value.length;
  const char *point = FindByte(text, length, '.');
  int integerCount = point != nullptr ? static_cast<int>(point - text) : length;
  int places = field.decimals;

  // The integer part, grouped, and the separator always fit (at most 99 + 33 + 1 characters).
  char *cell = state.outText;
  char *out = PutGrouped(cell, text, integerCount, field.groupDigits != 0);
  int next = integerCount;
  if (places != 0 && (point != nullptr || places != kFractionAsStored)) {
    *out++ = state.decimalStyle == qaformat::kDecimalComma ? ',' : '.';
    if (point != nullptr) next = integerCount + 1;
  }
  int left = length - next;
  if (places == kFractionAsStored) places = left;
  out = PutFraction(cell, out, text + next, left, places);
  *out = '\0';
  SoCellText(instance, cell);
}
