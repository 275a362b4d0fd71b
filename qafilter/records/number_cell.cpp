// Number cells: the stored text "1234.5" shown with grouping by three, the database's decimal
// separator and a fixed number of decimals (or the fraction as stored). Nothing is rounded and
// nothing is checked to be a digit.
#include "filter/so_routines.h"
#include "records/cell_text.h"
#include "records/converters.h"
#include "records/find_byte.h"

namespace {
constexpr uint8_t kFractionAsStored = 127;
}  // namespace

void ConvertNumberCell(FilterInstance *instance) {
  FilterState &state = instance->state;
  int length = ReadValueText(instance);
  if (length == 0) return;
  const FieldDescriptor &field = CurrentDescriptor(instance);
  const char *text = state.rawText;
  const char *point = FindByte(text, length, '.');
  int integerCount = point != nullptr ? static_cast<int>(point - text) : length;
  int places = field.decimals;

  CellText cell(instance);
  cell.AppendGrouped(text, integerCount, field.groupDigits != 0);
  int next = integerCount;
  if (places != 0 && (point != nullptr || places != kFractionAsStored)) {
    cell.Put(state.decimalStyle == 2 ? ',' : '.');
    if (point != nullptr) next = integerCount + 1;
  }
  int left = length - next;
  if (places == kFractionAsStored) {
    cell.Append(text + next, left);
  } else {
    cell.AppendFraction(text + next, left, places);
  }
  SoCellText(instance, cell.Finish());
}
