#include "host/values/stored_value.h"

#include <cstring>

namespace qadb::host {
namespace {

bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

const char *SkipDigits(const char *p, const char *end) {
  while (p < end && IsDigit(*p)) ++p;
  return p;
}

size_t Digits(std::string_view text, size_t i) {
  return static_cast<size_t>(SkipDigits(text.data() + i, text.data() + text.size()) - (text.data() + i));
}

int Value(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

int TwoDigits(const char *at) { return (at[0] - '0') * 10 + (at[1] - '0'); }

void PutTwo(char *to, int v) {
  to[0] = static_cast<char>('0' + v / 10);
  to[1] = static_cast<char>('0' + v % 10);
}

bool AllZero(const char *from, const char *to) {
  for (; from < to; ++from) {
    if (*from != '0') return false;
  }
  return true;
}

// An optional sign, integer digits, optionally '.' and fraction digits, at least one digit in all.
// Most stored numbers are in the portable form already (no '+', no leading zero, no bare '.', no
// "-0"), and are then checked in one pass and handed on as they are.
bool ToNumber(std::string_view s, PortableScratch *scratch, std::string_view *portable, ValueKind *kind) {
  const char *p = s.data();
  const char *end = p + s.size();
  char sign = p < end && (*p == '-' || *p == '+') ? *p++ : 0;
  const char *integer = p;
  p = SkipDigits(p, end);
  const char *integerEnd = p;
  const char *fraction = p;
  bool point = p < end && *p == '.';
  if (point) {
    fraction = ++p;
    p = SkipDigits(p, end);
  }
  const char *fractionEnd = p;
  if (p != end || (integerEnd == integer && fractionEnd == fraction)) return false;
  *kind = fractionEnd == fraction ? ValueKind::kInteger : ValueKind::kDecimal;
  bool zero = sign == '-' && AllZero(integer, integerEnd) && AllZero(fraction, fractionEnd);
  bool leadingZero = integerEnd - integer > 1 && integer[0] == '0';
  if (sign != '+' && !leadingZero && integerEnd != integer && point == (fractionEnd != fraction) && !zero) {
    *portable = s;
    return true;
  }
  while (integerEnd - integer > 1 && integer[0] == '0') ++integer;
  std::string &out = scratch->longer;
  out.clear();
  if (sign == '-' && !zero) out.push_back('-');
  if (integer == integerEnd) {
    out.push_back('0');
  } else {
    out.append(integer, static_cast<size_t>(integerEnd - integer));
  }
  if (fraction != fractionEnd) {
    out.push_back('.');
    out.append(fraction, static_cast<size_t>(fractionEnd - fraction));
  }
  *portable = out;
  return true;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

bool IsDateSeparator(char c) { return c == '/' || c == '-'; }

// A valid date as YYYY-MM-DD in scratch (or the stored text itself when it is so already).
bool PortableDate(std::string_view s, int year, int month, int day, PortableScratch *scratch,
                  std::string_view *portable, ValueKind *kind) {
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month)) return false;
  *kind = ValueKind::kDate;
  if (s.size() == 10 && s[4] == '-' && s[7] == '-') {
    *portable = s;
    return true;
  }
  char *out = scratch->bytes;
  std::memcpy(out, s.data(), 4);
  out[4] = '-';
  PutTwo(out + 5, month);
  out[7] = '-';
  PutTwo(out + 8, day);
  *portable = std::string_view(out, 10);
  return true;
}

// Year, '/' or '-', month, '/' or '-', day: four digits of year, one or two of month and day. The
// usual layout, YYYY/MM/DD, is checked at fixed places.
bool ToDate(std::string_view s, PortableScratch *scratch, std::string_view *portable, ValueKind *kind) {
  const char *d = s.data();
  if (s.size() == 10 && IsDigit(d[0]) && IsDigit(d[1]) && IsDigit(d[2]) && IsDigit(d[3]) &&
      IsDateSeparator(d[4]) && IsDigit(d[5]) && IsDigit(d[6]) && IsDateSeparator(d[7]) && IsDigit(d[8]) &&
      IsDigit(d[9])) {
    return PortableDate(s, TwoDigits(d) * 100 + TwoDigits(d + 2), TwoDigits(d + 5), TwoDigits(d + 8), scratch,
                        portable, kind);
  }
  auto separator = [&](size_t i) { return i < s.size() && IsDateSeparator(s[i]); };
  size_t yearDigits = Digits(s, 0);
  if (yearDigits != 4 || !separator(4)) return false;
  size_t monthDigits = Digits(s, 5);
  if (monthDigits < 1 || monthDigits > 2 || !separator(5 + monthDigits)) return false;
  size_t dayAt = 6 + monthDigits;
  size_t dayDigits = Digits(s, dayAt);
  if (dayDigits < 1 || dayDigits > 2 || dayAt + dayDigits != s.size()) return false;
  return PortableDate(s, Value(s.substr(0, 4)), Value(s.substr(5, monthDigits)), Value(s.substr(dayAt, dayDigits)),
                      scratch, portable, kind);
}

// Hour (one or two digits), ':', two digits of minutes, optionally ':' and two of seconds;
// 24:00 is the end of the day.
bool ToTime(std::string_view s, PortableScratch *scratch, std::string_view *portable, ValueKind *kind) {
  const char *t = s.data();
  if (s.size() == 5 && IsDigit(t[0]) && IsDigit(t[1]) && t[2] == ':' && IsDigit(t[3]) && IsDigit(t[4])) {
    int hour = TwoDigits(t);
    int minute = TwoDigits(t + 3);
    if (minute > 59 || hour > 24 || (hour == 24 && minute != 0)) return false;
    *kind = ValueKind::kTime;
    *portable = s;
    return true;
  }
  size_t hourDigits = Digits(s, 0);
  if (hourDigits < 1 || hourDigits > 2 || hourDigits >= s.size() || s[hourDigits] != ':') return false;
  size_t m = hourDigits + 1;
  if (Digits(s, m) != 2) return false;
  bool seconds = m + 2 < s.size();
  if (seconds && (s[m + 2] != ':' || Digits(s, m + 3) != 2 || m + 5 != s.size())) return false;
  int hour = Value(s.substr(0, hourDigits));
  int minute = Value(s.substr(m, 2));
  int second = seconds ? Value(s.substr(m + 3, 2)) : 0;
  if (minute > 59 || second > 59 || hour > 24 || (hour == 24 && (minute != 0 || second != 0))) return false;
  *kind = ValueKind::kTime;
  if (hourDigits == 2) {
    *portable = s;
    return true;
  }
  char *out = scratch->bytes;
  PutTwo(out, hour);
  out[2] = ':';
  PutTwo(out + 3, minute);
  size_t size = 5;
  if (seconds) {
    out[5] = ':';
    PutTwo(out + 6, second);
    size = 8;
  }
  *portable = std::string_view(out, size);
  return true;
}

}  // namespace

bool ToPortable(FieldType type, std::string_view stored, PortableScratch *scratch, std::string_view *portable,
                ValueKind *kind) {
  switch (type) {
    case FieldType::kNumber:
    case FieldType::kMoney:
      return ToNumber(stored, scratch, portable, kind);
    case FieldType::kDate:
      return ToDate(stored, scratch, portable, kind);
    case FieldType::kTime:
      return ToTime(stored, scratch, portable, kind);
    case FieldType::kText:
    case FieldType::kText2:
    case FieldType::kText3:
      break;
  }
  return false;
}

size_t SignificantDigits(std::string_view number) {
  size_t count = 0;
  bool leading = true;
  for (char c : number) {
    if (!IsDigit(c)) continue;
    if (leading && c == '0') continue;
    leading = false;
    ++count;
  }
  return count;
}

}  // namespace qadb::host
