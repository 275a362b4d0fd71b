/*
 * Splits lists of field types, turns one colon-separated type into a FieldPlan, and tests value
 * texts against the form a type asks for. SplitTypeList and SplitTypeLines give trimmed, non-empty
 * entries; an entry can then go to ParseFieldType for the plan and to FormOfType for the form that
 * FormProblem checks. ParseFieldType refuses what it does not know and sets the error text, while
 * FormOfType reports nothing and falls back to text. The functions keep no state between calls.
 */
#include "host/cli/field_types.h"

#include <cstdlib>
#include <sstream>

#include "host/values/stored_value.h"

namespace qadb::cli {
namespace {

std::string Trim(const std::string &text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  // Text of nothing but blanks ends here; npos as the start of substr would throw.
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

std::vector<std::string> Split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  // getline gives nothing for an empty text and no empty part after a last separator: "a,b," gives
  // two parts, while "a,,b" gives three with an empty one in the middle.
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(Trim(part));
  return parts;
}

bool SmallNumber(const std::string &text, int low, int high, int *value) {
  // The limit of three digits keeps atoi from overflowing. Signs are refused, leading zeros pass
  // ("007" is 7). The result is written before the range test, so it means something only when
  // true is returned.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *value = std::atoi(text.c_str());
  return *value >= low && *value <= high;
}

}  // namespace

std::optional<builder::FieldPlan> ParseFieldType(const std::string &type, std::string name,
                                                 std::string *error) {
  std::vector<std::string> parts = Split(type, ':');
  // An empty type gives no parts at all, and ":2" gives an empty first one. The emptiness of the
  // list has to be tested first, as parts[0] needs an element.
  if (parts.empty() || parts[0].empty()) {
    *error = "an empty field type";
    return std::nullopt;
  }
  const std::string &kind = parts[0];
  int decimals = 0;
  bool grouped = false;
  int align = 0;
  bool unnamed = false;
  bool decimalsGiven = false;
  // Options come in any order and a later one overwrites an earlier one: "number:2:3" shows three
  // decimals. An empty option, as in "number::2", matches no branch and is refused.
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string &p = parts[i];
    // Fresh for each part, since SmallNumber also writes when it fails: "number:9" puts 9 here, is
    // out of range, and goes on to the later branches and the error.
    int value = 0;
    if (p == "grouped" && (kind == "number" || kind == "money")) {
      grouped = true;
    } else if (p == "stored" && kind == "number") {
      decimals = -1;
      decimalsGiven = true;
    } else if (kind == "number" && SmallNumber(p, 0, 7, &value)) {
      decimals = value;
      decimalsGiven = true;
    } else if (p.rfind("align=", 0) == 0 && SmallNumber(p.substr(6), 1, 3, &value)) {
      // Reached only when all the text after "align=" is a number from 1 to 3, so "align=" and
      // "align=4" end in the error below.
      align = value;
    } else if (p == "unnamed") {
      unnamed = true;
    } else {
      *error = "'" + p + "' does not fit the type '" + kind + "'";
      return std::nullopt;
    }
  }
  // The kind itself is judged only from here on. An unknown kind with a misfit option is therefore
  // reported for the option ("foo:2"), and one with a fitting option as an unknown type
  // ("foo:unnamed").
  std::optional<builder::FieldPlan> desc;
  if (kind == "text") {
    desc = builder::FieldPlan::Text(std::move(name));
  } else if (kind == "text3") {
    desc = builder::FieldPlan::Text3(std::move(name));
  } else if (kind == "number") {
    // -1 is the mark for stored decimals. The clash is tested after the loop because "stored" and
    // "grouped" may come in either order.
    if (decimals < 0 && grouped) {
      *error = "a number shown as stored is never grouped";
      return std::nullopt;
    }
    desc = builder::FieldPlan::Number(std::move(name), decimalsGiven ? decimals : 0, grouped);
  } else if (kind == "money") {
    desc = builder::FieldPlan::Money(std::move(name), grouped);
  } else if (kind == "date") {
    desc = builder::FieldPlan::Date(std::move(name));
  } else if (kind == "time") {
    desc = builder::FieldPlan::Time(std::move(name));
  } else {
    *error = "unknown field type '" + kind + "' (text, text3, number, money, date or time)";
    return std::nullopt;
  }
  // 0 means no alignment was asked for, so the plan keeps the one it was made with.
  if (align != 0) desc->Align(align);
  if (unnamed) desc->Unnamed();
  return desc;
}

StoredForm FormOfType(const std::string &type) {
  // Without a colon find gives npos, and substr then takes the whole text. The kind is trimmed
  // here as Split does it, so both functions see the same word in " number :2".
  std::string kind = Trim(type.substr(0, type.find(':')));
  if (kind == "number") return StoredForm::kNumber;
  if (kind == "money") return StoredForm::kMoney;
  if (kind == "date") return StoredForm::kDate;
  if (kind == "time") return StoredForm::kTime;
  return StoredForm::kText;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from at; how many.
size_t DigitRun(std::string_view text, size_t at) {
  // A start at or past the end gives 0, so callers need not test for it.
  size_t n = 0;
  while (at + n < text.size() && IsDigit(text[at + n])) ++n;
  return n;
}

// [-]digits[.digits], with digits on at least one side of the point.
bool IsDecimal(std::string_view text) {
  // For "-12.5" the digits start at 1, whole is 2, the point is at 3, and the fraction is 1 digit
  // from 4: 4 + 1 is the size, so it passes. "5." and ".5" pass too; "-" and "." reach the end but
  // have no digit and fail.
  size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  size_t whole = DigitRun(text, at);
  at += whole;
  size_t fraction = 0;
  if (at < text.size() && text[at] == '.') fraction = DigitRun(text, ++at);
  return at + fraction == text.size() && whole + fraction > 0;
}

// Dates and times are checked by the export's own conversion, so that what make stores the export
// takes as a date or a time, and nothing else.
bool HasPortableForm(host::FieldType type, std::string_view text) {
  // Only whether the conversion succeeds counts here; the converted text and its kind are dropped.
  host::PortableScratch scratch;
  std::string_view portable;
  host::ValueKind kind;
  return host::ToPortable(type, text, &scratch, &portable, &kind);
}

}  // namespace

std::string FormProblem(StoredForm form, std::string_view value) {
  // Tested before the forms, as IsDecimal would refuse an empty text.
  if (value.empty()) return "";
  switch (form) {
    case StoredForm::kText:
      return "";
    case StoredForm::kNumber:
    case StoredForm::kMoney:
      return IsDecimal(value) ? "" : "a number: digits, with an optional '-' and '.'";
    case StoredForm::kDate:
      return HasPortableForm(host::FieldType::kDate, value)
                 ? ""
                 : "a date: year/month/day (or year-month-day), the year in four digits first, a day the "
                   "month has";
    case StoredForm::kTime:
      return HasPortableForm(host::FieldType::kTime, value)
                 ? ""
                 : "a time: hour:minutes, the hour 0 to 23 (or 24:00)";
  }
  return "";
}

const char kFieldTypeHelp[] = R"(Field types (--types a,b,c or --fields FILE, one a line, '#' for comments):
  text | text3 | number[:D|:stored][:grouped] | money[:grouped] | date | time
  each optionally followed by :align=N (1 left, 2 centre, 3 right) and :unnamed
  D: decimals shown, 0 to 7 (default 0); stored: shown as stored; grouped: 1,234,567

Values in the CSV, by type (an empty value is an empty field):
  text    any text of the code page; byte 0xFF cannot be stored (see --replace-ff)
  number  1234.5 or -12: digits, an optional '-' and '.'; money the same
  date    1994/03/07 or 1994-03-07: a four-digit year, month, day, in that order
  time    13:45 or 13:45:10: hour 0 to 23 (or 24:00), minutes
  --as-given stores number, money, date and time values that do not have these forms as they are.
Field names: at most 39 bytes in the code page.

--date-format codes (how 1994/03/07 is shown):
  1 Mar 7, 1994     2 7 Mar 1994      3 3/7/94          4 7/3/94
  5 3/7/1994        6 7/3/1994        7 03/07/94        8 07/03/94
  9 03/07/1994      10 07/03/1994     11 March  7, 1994 12 7 March  1994
  13 3-7-94         14 3-7-1994       15 03-07-94       16 03-07-1994
  17 07.03.94       18 07.03.1994     19 1994-03-07     20 1994/03/07
  0 as 9; 21 to 255 as 16
--time-format codes (how 13:45 is shown): 1 1:45 pm, 3 13.45, other 13:45)";

std::vector<std::string> SplitTypeList(const std::string &list) {
  std::vector<std::string> types;
  for (std::string &type : Split(list, ',')) {
    // Dropped entries close up, so "text,,date" gives two types and date becomes the second, not
    // the third.
    if (!type.empty()) types.push_back(std::move(type));
  }
  return types;
}

std::vector<std::string> SplitTypeLines(const std::string &text) {
  std::vector<std::string> types;
  for (std::string line : Split(text, '\n')) {
    // A '#' anywhere in the line starts the comment. The second Trim takes off the blanks that
    // stood before it, and a line that was all comment becomes empty and is dropped below. Split
    // has already trimmed a carriage return from the line end.
    size_t comment = line.find('#');
    if (comment != std::string::npos) line = Trim(line.substr(0, comment));
    if (!line.empty()) types.push_back(std::move(line));
  }
  return types;
}

}  // namespace qadb::cli
