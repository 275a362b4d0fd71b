// Time cells: the stored "13:45" shown on the database's clock: "1:45 pm" on the 12-hour
// clock, "13.45" or "13:45" on the 24-hour ones. Only the hour is read; the rest after the
// first ':' is shown as stored.
#include "filter/so_routines.h"
#include "qaformat/display.h"
#include "records/converters.h"
#include "records/decimal_text.h"
#include "records/find_byte.h"
#include "records/small_copy.h"

namespace {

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

void ConvertTimeCell(FilterInstance *instance, const FieldDescriptor &field) {
  StoredText value = TakeValueText(instance, field);
  if (value.length == 0) return;
  FilterState &state = instance->state;
  const char *text = value.text;
  int length = value.length;
  const char *colon = FindByte(text, length, ':');
  if (colon == nullptr) {
    // No hour to find: the text is shown as stored.
    SoCellText(instance, StoredTextCell(instance, value));
    return;
  }
  int hourLength = static_cast<int>(colon - text);
  const char *rest = colon + 1;
  int restLength = length - hourLength - 1;

  bool twoDigits = hourLength == 2 && static_cast<unsigned>(text[0] - '0') <= 9u &&
                   static_cast<unsigned>(text[1] - '0') <= 9u;
  auto hour = static_cast<int16_t>(twoDigits ? (text[0] - '0') * 10 + (text[1] - '0')  // the usual "13"
                                             : ParseDecimal(text, hourLength));
  char halfDay = hour < 12 ? 'a' : 'p';
  char marker = hour == 12 ? 'N' : hour == 24 ? 'M' : '\0';
  bool twelveHour = state.timeFormat == qaformat::kTwelveHourClock;
  if (twelveHour) {
    if (hour == 0)
      hour = 12;
    else if (hour > 12)
      hour = static_cast<int16_t>(hour - 12);
  }

  // Everything fits: at most 10 hour characters, the separator, 98 stored ones and " am".
  char *out = state.outText;
  if (hour >= 0 && hour < 100) {  // the usual hours, without the digit loop
    if (hour >= 10) *out++ = static_cast<char>('0' + hour / 10);
    *out++ = static_cast<char>('0' + hour % 10);
  } else {
    out += WriteShortDecimal(hour, out, kHourDigits);
  }
  *out++ = state.timeFormat == qaformat::kDotClock ? '.' : ':';
  CopyBytes(out, rest, static_cast<size_t>(restLength));
  out += restLength;
  if (twelveHour) {
    *out++ = ' ';
    if (marker != '\0' && EndsInZeroZero(rest, restLength)) {
      *out++ = marker;
    } else {
      *out++ = halfDay;
      *out++ = 'm';
    }
  }
  *out = '\0';
  SoCellText(instance, state.outText);
}
