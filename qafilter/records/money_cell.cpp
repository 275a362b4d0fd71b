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
    if (static_cast<unsigned>(text[at] - '0') > 9u) return false;
  }
  return true;
}

}  // namespace

void ConvertMoneyCell(FilterInstance *instance) {
  StoredText value = TakeValueText(instance);
  if (value.length == 0) return;
  FilterState &state = instance->state;
  const char *text = value.text;
  int length = value.length;
  const char *point = FindByte(text, length, '.');
  int integerCount = point != nullptr ? static_cast<int>(point - text) : length;
  if (!AllDigits(text, integerCount)) {
    SoCellText(instance, StoredTextCell(instance, value));
    return;
  }

  // The symbol and its space, the integer part, grouped, and the separator always fit (at most
  // 2 + 99 + 33 + 1 characters); the fraction and the symbol after it are cut at the end.
  bool spaced = state.currencySpace == 1;
  auto symbol = static_cast<char>(state.currencySymbol);
  char *cell = state.outText;
  char *out = cell;
  if (state.currencyPosition == kSymbolBefore) {
    *out++ = symbol;
    if (spaced) *out++ = ' ';
  }
  out = PutGrouped(out, text, integerCount, CurrentDescriptor(instance).groupDigits != 0);
  if (state.moneyDecimals != 0) {
    *out++ = state.decimalStyle == 2 ? ',' : '.';
    const char *fraction = point != nullptr ? point + 1 : text + length;
    out = PutFraction(cell, out, fraction, static_cast<int>(text + length - fraction), state.moneyDecimals);
  }
  if (state.currencyPosition == kSymbolAfter) {
    char *end = cell + CellText::kCapacity;
    if (spaced && out < end) *out++ = ' ';
    if (out < end) *out++ = symbol;
  }
  *out = '\0';
  SoCellText(instance, cell);
}
