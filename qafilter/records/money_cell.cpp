// Money cells: the stored text "1234.5" shown as "$1,234.50", with the database's currency
// symbol, its place and space, its decimal places and separator, and the field's grouping.
// A value whose integer part is not all digits is shown exactly as stored.
#include "filter/so_routines.h"
#include "qaformat/display.h"
#include "records/cell_text.h"
#include "records/converters.h"

namespace {

// The number of leading digits of the text.
int LeadingDigits(const char *text, int count) {
  int at = 0;
  while (at < count && static_cast<unsigned>(text[at] - '0') <= 9u) ++at;
  return at;
}

}  // namespace

void ConvertMoneyCell(FilterInstance *instance, const FieldDescriptor &field) {
  StoredText value = TakeValueText(instance, field);
  if (value.length == 0) return;
  FilterState &state = instance->state;
  const char *text = value.text;
  int length = value.length;
  // The integer part runs to the first '.' and must be all digits: it is the leading digits,
  // followed by the end of the text or by a '.'.
  int integerCount = LeadingDigits(text, length);
  const char *point = integerCount < length && text[integerCount] == '.' ? text + integerCount : nullptr;
  if (integerCount < length && point == nullptr) {
    SoCellText(instance, StoredTextCell(instance, value));
    return;
  }

  // The symbol and its space, the integer part, grouped, and the separator always fit (at most
  // 2 + 99 + 33 + 1 characters); the fraction and the symbol after it are cut at the end.
  bool spaced = state.currencySpace == qaformat::kSymbolSpaced;
  auto symbol = static_cast<char>(state.currencySymbol);
  char *cell = state.outText;
  char *out = cell;
  if (state.currencyPosition == qaformat::kSymbolBefore) {
    *out++ = symbol;
    if (spaced) *out++ = ' ';
  }
  out = PutGrouped(out, text, integerCount, field.groupDigits != 0);
  if (state.moneyDecimals != 0) {
    *out++ = state.decimalStyle == qaformat::kDecimalComma ? ',' : '.';
    const char *fraction = point != nullptr ? point + 1 : text + length;
    out = PutFraction(cell, out, fraction, static_cast<int>(text + length - fraction), state.moneyDecimals);
  }
  if (state.currencyPosition == qaformat::kSymbolAfter) {
    char *end = cell + CellText::kCapacity;
    if (spaced && out < end) *out++ = ' ';
    if (out < end) *out++ = symbol;
  }
  *out = '\0';
  SoCellText(instance, cell);
}
