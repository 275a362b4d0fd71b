/*
 * Turns display settings into short English phrases, with DisplayWords choosing by field type
 * which of the other functions, if any, supplies the text.
 */
#include "host/database/display_words.h"

namespace qadb::host {

std::string DatePattern(uint8_t code) {
  // The layouts of codes 1 to 20; 0 shows as 9 does, 21 and above as 16.
  static constexpr const char *kPatterns[] = {
      "MM/DD/YYYY", "Mon D, YYYY", "D Mon YYYY", "M/D/YY",     "D/M/YY",        "M/D/YYYY",     "D/M/YYYY",
      "MM/DD/YY",   "DD/MM/YY",    "MM/DD/YYYY", "DD/MM/YYYY", "Month D, YYYY", "D Month YYYY", "M-D-YY",
      "M-D-YYYY",   "MM-DD-YY",    "MM-DD-YYYY", "DD.MM.YY",   "DD.MM.YYYY",    "YYYY-MM-DD",   "YYYY/MM/DD"};
  // The table has 21 entries, so 20 is the last valid index; this bound must change with the table
  // or the lookup runs past its end.
  return code <= 20 ? kPatterns[code] : "MM-DD-YYYY";
}

std::string TimeWords(uint8_t timeFormat) {
  if (timeFormat == qaformat::kTwelveHourClock) return "12-hour (1:45 pm)";
  if (timeFormat == qaformat::kDotClock) return "24-hour with '.' (13.45)";
  // Any other code reads as a 24-hour clock with a colon.
  return "24-hour (13:45)";
}

std::string MoneyWords(const DisplaySettings &s, const std::string &symbol) {
  std::string words;
  if (s.symbolBefore() || s.symbolAfter()) {
    // Before wins if both positions are set.
    words = "'" + symbol + "' " + (s.symbolBefore() ? "before" : "after") +
            (s.symbolSpaced() ? " with a space" : "");
  } else {
    words = "no symbol";
  }
  words += ", " + std::to_string(s.moneyDecimals) + (s.moneyDecimals == 1 ? " decimal" : " decimals");
  return words;
}

std::string DisplayWords(const FieldFormat &format, const DisplaySettings &settings,
                         const std::string &symbol) {
  const char *point = settings.decimalComma() ? "decimal comma" : "decimal point";
  switch (format.type) {
    case FieldType::kNumber:
      return point;
    case FieldType::kMoney:
      // Money carries the separator too, as in "'$' before, 2 decimals, decimal point".
      return MoneyWords(settings, symbol) + ", " + point;
    case FieldType::kDate:
      return DatePattern(settings.dateFormat);
    case FieldType::kTime:
      return TimeWords(settings.timeFormat);
    // Types without a display setting give an empty string, not an error.
    default:
      return "";
  }
}

}  // namespace qadb::host
