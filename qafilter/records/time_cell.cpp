// Time cells: the stored "13:45" shown on the database's clock: "1:45 pm" on the 12-hour
// clock, "13.45" or "13:45" on the 24-hour ones. Only the hour is read; the rest after the
// first ':' is shown as stored.
#include "filter/so_routines.h"
#include "records/cell_text.h"
#include "records/converters.h"
#include "records/decimal_text.h"
#include "records/find_byte.h"

namespace {

constexpr uint8_t kTwelveHourClock = 1;
constexpr uint8_t kDotClock = 3;
constexpr int16_t kHourDigits = 10;

bool EndsInZeroZero(const char *text, int length) {
  return length >= 2 && text[length - 2] == '0' && text[length - 1] == '0';
}

// ShortToDecimal, returning the length of the text it wrote.
int WriteShortDecimal(int16_t value, char *text, int16_t maxLength) {
  int written = 0;
  // The magnitude in 32 bits, so -32768 has one as well.
  int32_t magnitude = value;
  if (value < 0) {
    text[written++] = '-';
    magnitude = -magnitude;
  }
  char digits[5];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 && written + count < maxLength);
  while (count > 0) text[written++] = digits[--count];
  text[written] = '\0';
  return written;
}

}  // namespace

void ShortToDecimal(int16_t value, char *text, int16_t maxLength) {
  WriteShortDecimal(value, text, maxLength);
}

void ConvertTimeCell(FilterInstance *instance) {
  FilterState &state = instance->state;
  int length = ReadValueText(instance);
  if (length == 0) return;
  char *text = state.rawText;
  char *colon = FindByte(text, length, ':');
  if (colon == nullptr) {
    // No hour to find: the text is shown as stored.
    SoCellText(instance, text);
    return;
  }
  *colon = '\0';
  int hourLength = static_cast<int>(colon - text);
  const char *rest = colon + 1;
  int restLength = length - hourLength - 1;

  auto hour = static_cast<int16_t>(ParseDecimal(text, hourLength));
  char halfDay = hour < 12 ? 'a' : 'p';
  char marker = hour == 12 ? 'N' : hour == 24 ? 'M' : '\0';
  bool twelveHour = state.timeFormat == kTwelveHourClock;
  if (twelveHour) {
    if (hour == 0)
      hour = 12;
    else if (hour > 12)
      hour = static_cast<int16_t>(hour - 12);
  }

  char hourText[kHourDigits + 2];
  CellText cell(instance);
  // A character at a time: the hour is a few characters, and its length is no bound the compiler
  // can see for a copy out of hourText.
  int shownLength = WriteShortDecimal(hour, hourText, kHourDigits);
  for (int i = 0; i < shownLength; ++i) cell.Put(hourText[i]);
  cell.Put(state.timeFormat == kDotClock ? '.' : ':');
  cell.Append(rest, restLength);
  if (twelveHour) {
    cell.Put(' ');
    if (marker != '\0' && EndsInZeroZero(rest, restLength)) {
      cell.Put(marker);
    } else {
      cell.Put(halfDay);
      cell.Put('m');
    }
  }
  SoCellText(instance, cell.Finish());
}
