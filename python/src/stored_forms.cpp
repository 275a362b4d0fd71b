/*
 * Turns stored texts into integers, doubles, dates and times, and refuses a text that strays from
 * its form. Each reader checks the shape before it converts, since std::from_chars alone would
 * also accept just the leading part of a text. A refused date or time may leave the caller's
 * struct partly written, so it counts only when the reader returns true. DaysSinceEpoch does not
 * check its date again.
 */
#include "src/stored_forms.h"

#include <charconv>

namespace qadb::python {
namespace {

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Drops one minus at most, so "--5" and a lone "-" still fail in AllDigits.
std::string_view Unsigned(std::string_view text) {
  return !text.empty() && text.front() == '-' ? text.substr(1) : text;
}

bool ReadDigits(std::string_view text, int *value) {
  if (!AllDigits(text)) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsInteger(std::string_view text) { return AllDigits(Unsigned(text)); }

bool IsDecimal(std::string_view text) {
  std::string_view digits = Unsigned(text);
  size_t point = digits.find('.');
  if (point == std::string_view::npos) return AllDigits(digits);
  return AllDigits(digits.substr(0, point)) && AllDigits(digits.substr(point + 1));
}

}  // namespace

bool ReadInteger(std::string_view text, int64_t *value) {
  if (!IsInteger(text)) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

bool ReadDecimalAsDouble(std::string_view text, double *value) {
  // Keeps out what from_chars would by itself take as a double, such as "1e5" or "inf".
  if (!IsDecimal(text)) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

bool ReadDate(std::string_view text, CivilDate *date) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  if (!ReadDigits(text.substr(0, 4), &date->year) || !ReadDigits(text.substr(5, 2), &date->month) ||
      !ReadDigits(text.substr(8, 2), &date->day)) {
    return false;
  }
  // The month is tested before DaysInMonth uses it as an index.
  return date->year >= 1 && date->month >= 1 && date->month <= 12 && date->day >= 1 &&
         date->day <= DaysInMonth(date->year, date->month);
}

int64_t DaysSinceEpoch(const CivilDate &date) {
  // Days from civil, counted in 400-year eras that begin on March 1st.
  int64_t year = date.month <= 2 ? date.year - 1 : date.year;
  // Rounds down for negative years too: -1 gives -400 / 400 = -1, where plain division gives 0.
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  int64_t month = date.month;
  // With March as month 0, a leap day comes last in the year and shifts no other month.
  int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + date.day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 1970-01-01 counts in year 1969: era 4, year 369 of it, day 306, so 584388 + 135080 - 719468 =
  // 0.
  return era * 146097 + dayOfEra - 719468;
}

bool ReadTime(std::string_view text, ClockTime *time) {
  if ((text.size() != 5 && text.size() != 8) || text[2] != ':') return false;
  if (!ReadDigits(text.substr(0, 2), &time->hour) || !ReadDigits(text.substr(3, 2), &time->minute))
    return false;
  time->second = 0;
  if (text.size() == 8 && (text[5] != ':' || !ReadDigits(text.substr(6, 2), &time->second))) return false;
  return time->hour <= 23 && time->minute <= 59 && time->second <= 59;
}

}  // namespace qadb::python
