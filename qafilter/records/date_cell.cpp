// Date cells: the stored "1994/03/07" (either separator '/' or '-') shown in one of the
// database's twenty date layouts. The pieces are views into rawText; nothing is copied until
// the cell is composed.
#include "filter/so_routines.h"
#include "records/converters.h"
#include "records/decimal_text.h"
#include "records/small_copy.h"

namespace {

// A counted view with no NUL of its own, usable only while the text it points into stays in place.
struct Piece {
  const char *text;
  int length;
};

// Being constexpr, this lets the month table carry its lengths as constants, with no counting per
// cell.
constexpr int TextLength(const char *text) {
  int length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

constexpr Piece Literal(const char *text) { return {text, TextLength(text)}; }

// Each name keeps the space that follows it; the full-name layouts show it.
constexpr Piece kMonthNames[12] = {
    Literal("January "),   Literal("February "), Literal("March "),    Literal("April "),
    Literal("May "),       Literal("June "),     Literal("July "),     Literal("August "),
    Literal("September "), Literal("October "),  Literal("November "), Literal("December "),
};
// Stands in for a month outside 1 to 12; the short-name style cuts it to "ERR".
constexpr Piece kBadMonth = Literal("ERROR");
constexpr int kShortNameLength = 3;

// The longest pieces taken from irregular text. They add up to 24 characters, and the comma layout
// adds three more, which is the 27 that Put relies on; raising a limit raises that bound.
constexpr int kYearLimit = 6;
constexpr int kMonthLimit = 15;
constexpr int kDayLimit = 3;

enum class Layout : uint8_t { kMonthDayYear, kDayMonthYear, kYearMonthDay, kMonthDayCommaYear };
enum class MonthStyle : uint8_t { kAsStored, kNoLeadingZero, kShortName, kFullName };

// One row of the layout table: the order of the pieces, what stands between them and how each is
// trimmed. The comma layout writes its own punctuation and does not use separator.
struct DateStyle {
  Layout layout;
  char separator;
  MonthStyle month;
  bool dayNoLeadingZero;
  bool twoDigitYear;
};

using L = Layout;
using M = MonthStyle;
// Indexed directly by dateFormat, so the order of the rows is their meaning. For "1994/03/07", row
// 1 gives "Mar 7, 1994", row 3 gives "3/7/94" and row 19 gives "1994-03-07".
constexpr DateStyle kDateStyles[] = {
    {L::kMonthDayYear, '/', M::kAsStored, false, false},       // 0
    {L::kMonthDayCommaYear, ' ', M::kShortName, true, false},  // 1
    {L::kDayMonthYear, ' ', M::kShortName, true, false},       // 2
    {L::kMonthDayYear, '/', M::kNoLeadingZero, true, true},    // 3
    {L::kDayMonthYear, '/', M::kNoLeadingZero, true, true},    // 4
    {L::kMonthDayYear, '/', M::kNoLeadingZero, true, false},   // 5
    {L::kDayMonthYear, '/', M::kNoLeadingZero, true, false},   // 6
    {L::kMonthDayYear, '/', M::kAsStored, false, true},        // 7
    {L::kDayMonthYear, '/', M::kAsStored, false, true},        // 8
    {L::kMonthDayYear, '/', M::kAsStored, false, false},       // 9
    {L::kDayMonthYear, '/', M::kAsStored, false, false},       // 10
    {L::kMonthDayCommaYear, ' ', M::kFullName, true, false},   // 11
    {L::kDayMonthYear, ' ', M::kFullName, true, false},        // 12
    {L::kMonthDayYear, '-', M::kNoLeadingZero, true, true},    // 13
    {L::kMonthDayYear, '-', M::kNoLeadingZero, true, false},   // 14
    {L::kMonthDayYear, '-', M::kAsStored, false, true},        // 15
    {L::kMonthDayYear, '-', M::kAsStored, false, false},       // 16
    {L::kDayMonthYear, '.', M::kAsStored, false, true},        // 17
    {L::kDayMonthYear, '.', M::kAsStored, false, false},       // 18
    {L::kYearMonthDay, '-', M::kAsStored, false, false},       // 19
    {L::kYearMonthDay, '/', M::kAsStored, false, false},       // 20
};
// Used for a dateFormat past the end of the table; "1994/03/07" then shows as "03-07-1994".
constexpr DateStyle kOtherCodes = {L::kMonthDayYear, '-', M::kAsStored, false, false};

bool IsSeparator(char c) { return c == '/' || c == '-'; }

// A piece runs to the next separator or its limit, whichever comes first, and never past the
// end of the text; the character it stopped at is skipped, unless the text ended there.
Piece TakePiece(const char *&at, const char *end, int limit) {
  Piece piece{at, 0};
  while (at < end && piece.length < limit && !IsSeparator(*at)) {
    ++at;
    ++piece.length;
  }
  // The skip also drops an ordinary character when the limit ended the piece: with a limit of 6,
  // "1994123/03/07" gives the year "199412", loses the "3", and the month that follows is empty.
  if (at < end) ++at;
  return piece;
}

// "03" gives "3", "0" gives "", "0003" gives "0": a leading '0' leaves the second character.
Piece WithoutLeadingZero(Piece piece) {
  if (piece.length == 0 || piece.text[0] != '0') return piece;
  return {piece.text + 1, piece.length > 1 ? 1 : 0};
}

// "1994" gives "94"; a year outside the 1900s stays as stored.
Piece TwoDigitYear(Piece year) {
  if (year.length < 2 || year.text[0] != '1' || year.text[1] != '9') return year;
  // At most two characters remain: "19945" also gives "94", "199" gives "9" and "19" gives an
  // empty year.
  return {year.text + 2, year.length > 4 ? 2 : year.length - 2};
}

Piece MonthName(Piece month, bool shortName) {
  // "03" parses to 3 and picks entry 2, "March "; an empty piece or one without digits parses to 0
  // and becomes the error text.
  int32_t number = ParseDecimal(month.text, month.length);
  Piece name = number >= 1 && number <= 12 ? kMonthNames[number - 1] : kBadMonth;
  // Cutting to three characters also removes the space that ends each full name.
  if (shortName && name.length > kShortNameLength) name.length = kShortNameLength;
  return name;
}

// Piece by piece straight into outText: a date has at most 27 characters, so nothing needs a cut.
char *Put(char *out, Piece piece) {
  CopyBytes(out, piece.text, static_cast<size_t>(piece.length));
  return out + piece.length;
}

// Returns the end without writing a NUL; the caller adds it once the cell is complete.
char *Compose(char *out, Piece first, char separator, Piece second, Piece third) {
  out = Put(out, first);
  *out++ = separator;
  out = Put(out, second);
  *out++ = separator;
  return Put(out, third);
}

}  // namespace

void ConvertDateCell(FilterInstance *instance, const FieldDescriptor &field) {
  StoredText value = TakeValueText(instance, field);
  // The null cell for an empty field has already been delivered, so going on would deliver a
  // second one.
  if (value.length == 0) return;
  FilterState &state = instance->state;
  const DateStyle &style = state.dateFormat < sizeof(kDateStyles) / sizeof(kDateStyles[0])
                               ? kDateStyles[state.dateFormat]
                               : kOtherCodes;

  // The text may lie in the stream's buffer without a NUL, so everything below goes by length and
  // nothing reads the stream until the cell is composed.
  const char *at = value.text;
  int length = value.length;
  Piece year, month, day;
  // The length test comes first so that the fixed positions are in range. The two day characters
  // need no test, since the general path would take them as they are too.
  if (length == 10 && IsSeparator(at[4]) && IsSeparator(at[7]) && !IsSeparator(at[5]) &&
      !IsSeparator(at[6]) && !IsSeparator(at[0]) && !IsSeparator(at[1]) && !IsSeparator(at[2]) &&
      !IsSeparator(at[3])) {
    // The usual "1994/03/07": the pieces stand at fixed places.
    year = {at, 4};
    month = {at + 5, 2};
    day = {at + 8, 2};
  } else {
    const char *end = at + length;
    // Each call moves the position on, so year, month and day must be taken in this order. Missing
    // pieces stay empty: "1994" alone shows as "//1994" in row 0.
    year = TakePiece(at, end, kYearLimit);
    month = TakePiece(at, end, kMonthLimit);
    // The day is not split at separators: it takes up to three of the characters left, and the
    // rest is dropped.
    day = {at, end - at < kDayLimit ? static_cast<int>(end - at) : kDayLimit};
  }

  switch (style.month) {
    case MonthStyle::kAsStored:
      break;
    case MonthStyle::kNoLeadingZero:
      // Trimming only moves the view, so the stored text is left unchanged.
      month = WithoutLeadingZero(month);
      break;
    case MonthStyle::kShortName:
      month = MonthName(month, true);
      break;
    case MonthStyle::kFullName:
      month = MonthName(month, false);
      break;
  }
  if (style.dayNoLeadingZero) day = WithoutLeadingZero(day);
  if (style.twoDigitYear) year = TwoDigitYear(year);

  char *out = state.outText;
  switch (style.layout) {
    case Layout::kMonthDayYear:
      out = Compose(out, month, style.separator, day, year);
      break;
    case Layout::kDayMonthYear:
      out = Compose(out, day, style.separator, month, year);
      break;
    case Layout::kYearMonthDay:
      out = Compose(out, year, style.separator, month, day);
      break;
    // Written out here because Compose puts a single character between pieces, while the day is
    // followed by two. A full name brings its own space as well, so row 11 gives "March  7, 1994"
    // with two spaces.
    case Layout::kMonthDayCommaYear:
      out = Put(out, month);
      *out++ = ' ';
      out = Put(out, day);
      *out++ = ',';
      *out++ = ' ';
      out = Put(out, year);
      break;
  }
  *out = '\0';
  SoCellText(instance, state.outText);
}
