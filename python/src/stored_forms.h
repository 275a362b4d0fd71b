// The portable forms the host gives stored values in (host/values), read into numbers and dates
// for Python: an integer or exact decimal with '.' as its point ("-323", "1234.5678"), an ISO
// date ("1994-03-07"), a 24-hour time ("13:45" or "13:45:30"). The host has checked each value's
// kind; a text not in its form is still refused here, and the cell then stays text.
#pragma once

#include <cstdint>
#include <string_view>

namespace qadb::python {

// "-?[0-9]+" that fits in 64 bits.
bool ReadInteger(std::string_view text, int64_t *value);
// "-?[0-9]+(\.[0-9]+)?" as the nearest double.
bool ReadDecimalAsDouble(std::string_view text, double *value);

struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
};
// "YYYY-MM-DD", a day that exists (years 1 to 9999).
bool ReadDate(std::string_view text, CivilDate *date);
// Days since 1970-01-01.
int64_t DaysSinceEpoch(const CivilDate &date);

struct ClockTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
};
// "HH:MM" or "HH:MM:SS", 00:00 to 23:59:59.
bool ReadTime(std::string_view text, ClockTime *time);

}  // namespace qadb::python
