#include "host/values/stored_value.h"

namespace qadb::host {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t Digits(std::string_view text, size_t i) {
  size_t j = i;
  while (j < text.size() && IsDigit(text[j])) ++j;
  return j - i;
}

int Value(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

bool ToNumber(std::string_view s, std::string *out, std::string_view *portable, ValueKind *kind) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  size_t intDigits = Digits(s, i);
  std::string_view integer = s.substr(i, intDigits);
  i += intDigits;
  std::string_view fraction;
  bool point = i < s.size() && s[i] == '.';
  if (point) {
    size_t fracDigits = Digits(s, i + 1);
    fraction = s.substr(i + 1, fracDigits);
    i += 1 + fracDigits;
  }
  if (i != s.size() || integer.size() + fraction.size() == 0) return false;
  bool zero = integer.find_first_not_of('0') == std::string_view::npos &&
              fraction.find_first_not_of('0') == std::string_view::npos;
  *kind = fraction.empty() ? ValueKind::kInteger : ValueKind::kDecimal;
  // Most stored numbers are in the portable form already: no '+', no leading zero, no bare '.'.
  bool leadingZero = integer.size() > 1 && integer[0] == '0';
  if (s[0] != '+' && !leadingZero && !integer.empty() && point == !fraction.empty() && !(negative && zero)) {
    *portable = s;
    return true;
  }
  while (integer.size() > 1 && integer[0] == '0') integer.remove_prefix(1);
  out->clear();
  if (negative && !zero) out->push_back('-');
  if (integer.empty()) {
    out->push_back('0');
  } else {
    out->append(integer);
  }
  if (!fraction.empty()) {
    out->push_back('.');
    out->append(fraction);
  }
  *portable = *out;
  return true;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

void AppendTwo(std::string *out, int v) {
  out->push_back(static_cast<char>('0' + v / 10));
  out->push_back(static_cast<char>('0' + v % 10));
}

// Year, '/' or '-', month, '/' or '-', day: four digits of year, one or two of month and day.
bool ToDate(std::string_view s, std::string *out, std::string_view *portable, ValueKind *kind) {
  auto separator = [&](size_t i) { return i < s.size() && (s[i] == '/' || s[i] == '-'); };
  size_t yearDigits = Digits(s, 0);
  if (yearDigits != 4 || !separator(4)) return false;
  size_t monthDigits = Digits(s, 5);
  if (monthDigits < 1 || monthDigits > 2 || !separator(5 + monthDigits)) return false;
  size_t dayAt = 6 + monthDigits;
  size_t dayDigits = Digits(s, dayAt);
  if (dayDigits < 1 || dayDigits > 2 || dayAt + dayDigits != s.size()) return false;
  int year = Value(s.substr(0, 4));
  int month = Value(s.substr(5, monthDigits));
  int day = Value(s.substr(dayAt, dayDigits));
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month)) return false;
  *kind = ValueKind::kDate;
  if (s.size() == 10 && s[4] == '-' && s[7] == '-') {
    *portable = s;
    return true;
  }
  out->assign(s.substr(0, 4));
  out->push_back('-');
  AppendTwo(out, month);
  out->push_back('-');
  AppendTwo(out, day);
  *portable = *out;
  return true;
}

// Hour (one or two digits), ':', two digits of minutes, optionally ':' and two of seconds;
// 24:00 is the end of the day.
bool ToTime(std::string_view s, std::string *out, std::string_view *portable, ValueKind *kind) {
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
  out->clear();
  AppendTwo(out, hour);
  out->push_back(':');
  AppendTwo(out, minute);
  if (seconds) {
    out->push_back(':');
    AppendTwo(out, second);
  }
  *portable = *out;
  return true;
}

}  // namespace

bool ToPortable(FieldType type, std::string_view stored, std::string *scratch, std::string_view *portable,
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
