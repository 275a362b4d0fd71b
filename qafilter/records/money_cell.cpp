// Money cells: the stored text "1234.5" shown as "$1,234.50", with the database's currency
// symbol, its place and space, its decimal places and separator, and the field's grouping.
// A value whose integer part is not all digits is shown exactly as stored.
#include "filter/so_routines.h"
#include "records/cell_text.h"
#include "records/converters.h"
#include "records/find_byte.h"

namespace {

constexpr uint8_t kSymbolBefore = 1;
constexpr uint8_t kSymbolAfter = 2;

bool AllDigits(const char *text, int count) {
  for (int at = 0; at < count; ++at) {
    if (text[at] < '0' || text[at] > '9') return false;
  }
  return true;
}

}  // namespace

void ConvertMoneyCell(FilterInstance *instance) {
  FilterState &state = instance->state;
  int length = ReadValueText(instance);
  if (length == 0) return;
  const char *text = state.rawText;
  const char *point = FindByte(text, length, '.');
  int integerCount = point != nullptr ? static_cast<int>(point - text) : length;
  if (!AllDigits(text, integerCount)) {
    SoCellText(instance, text);
    return;
  }

  bool spaced = state.currencySpace == 1;
  CellText cell(instance);
  if (state.currencyPosition == kSymbolBefore) {
    cell.Put(static_cast<char>(state.currencySymbol));
    if (spaced) cell.Put(' ');
  }
  cell.AppendGrouped(text, integerCount, CurrentDescriptor(instance).groupDigits != 0);
  if (state.moneyDecimals != 0) {
    cell.Put(state.decimalStyle == 2 ? ',' : '.');
    const char *fraction = point != nullptr ? point + 1 : text + length;
    cell.AppendFraction(fraction, static_cast<int>(text + length - fraction), state.moneyDecimals);
  }
  if (state.currencyPosition == kSymbolAfter) {
    if (spaced) cell.Put(' ');
    cell.Put(static_cast<char>(state.currencySymbol));
  }
  SoCellText(instance, cell.Finish());
}
