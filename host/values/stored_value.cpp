#include "host/values/stored_value.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A number not in its portable form: the '+' and the leading zeros dropped, "0" before a bare
// fraction, no '-' on a zero, no '.' without a fraction. Rare, so out of the usual path.
[[gnu::noinline]] void RewriteNumber(char sign, const char *integer, const char *integerEnd,
                                     const char *fraction, const char *fractionEnd, PortableScratch *scratch,
                                     std::string_view *portable) {
  bool zero = AllZero(integer, integerEnd) && AllZero(fraction, fractionEnd);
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
}

struct DigitScan {
  unsigned others;  // bit i: byte i is not a digit
  unsigned points;  // bit i: byte i is '.'
};

uint64_t Load(const char *at, size_t n) {
  uint64_t word = 0;
  std::memcpy(&word, at, n);  // n is a constant where this is called
  return word;
}

#if defined(__SSE2__)
// The eight bytes of each word; bits 0 to 7 for the first word's bytes, 8 to 15 for the second's.
DigitScan ScanWords(uint64_t first, uint64_t second) {
  __m128i v = _mm_set_epi64x(static_cast<int64_t>(second), static_cast<int64_t>(first));
  __m128i x = _mm_sub_epi8(v, _mm_set1_epi8('0'));  // a digit becomes 0 to 9
  __m128i others = _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(10)), x);
  __m128i points = _mm_cmpeq_epi8(v, _mm_set1_epi8('.'));
  return {static_cast<unsigned>(_mm_movemask_epi8(others)), static_cast<unsigned>(_mm_movemask_epi8(points))};
}
#else
constexpr uint64_t kEach = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;

// One bit a byte, from the bytes' high bits: bit i for byte i.
unsigned ByteBits(uint64_t highBits) {
  return static_cast<unsigned>(((highBits >> 7) * 0x0102040810204080ull) >> 56);
}

// A byte whose high bit is set for each byte of word that is not zero.
uint64_t NonzeroBytes(uint64_t word) { return (((word & ~kHigh) + ~kHigh) | word) & kHigh; }

DigitScan ScanWord(uint64_t word) {
  uint64_t x = word ^ (kEach * '0');  // a digit becomes 0 to 9
  uint64_t others = (((x & ~kHigh) + kEach * (0x80 - 10)) | x) & kHigh;
  uint64_t points = ~NonzeroBytes(word ^ (kEach * '.')) & kHigh;
  return {ByteBits(others), ByteBits(points)};
}

DigitScan ScanWords(uint64_t first, uint64_t second) {
  DigitScan a = ScanWord(first);
  DigitScan b = ScanWord(second);
  return {a.others | b.others << 8, a.points | b.points << 8};
}
#endif

// Which of the 1 to 16 bytes at text are not digits, and which are '.', read as at most two
// overlapping words: no byte past the text is touched. Little-endian.
DigitScan ScanShort(const char *text, size_t n) {
  if (n >= 8) {
    DigitScan scan = ScanWords(Load(text, 8), Load(text + n - 8, 8));
    auto place = [n](unsigned bits) { return (bits & 0xFF) | (bits >> 8) << (n - 8); };
    return {place(scan.others), place(scan.points)};
  }
  uint64_t word;
  if (n >= 4) {
    word = Load(text, 4) | Load(text + n - 4, 4) << (8 * (n - 4));
  } else {
    auto byte = [text](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(text[i])); };
    word = byte(0) | byte(n / 2) << (8 * (n / 2)) | byte(n - 1) << (8 * (n - 1));
  }
  DigitScan scan = ScanWords(word, 0);
  unsigned within = (1u << n) - 1;
  return {scan.others & within, scan.points & within};
}

// The usual stored number, at most 16 bytes after an optional '-': a first digit of 1 to 9, then
// digits with at most one '.' that is not last. It is in the portable form as it is.
bool UsualNumber(std::string_view s, ValueKind *kind) {
  size_t sign = !s.empty() && s[0] == '-' ? 1 : 0;
  size_t n = s.size() - sign;
  if (n == 0 || n > 16) return false;
  const char *body = s.data() + sign;
  if (static_cast<unsigned char>(body[0] - '1') > 8) return false;
  DigitScan scan = ScanShort(body, n);
  if (scan.others != scan.points || (scan.points & (scan.points - 1)) != 0 || scan.points >> (n - 1) != 0)
    return false;
  *kind = scan.points == 0 ? ValueKind::kInteger : ValueKind::kDecimal;
  return true;
}

// An optional sign, integer digits, optionally '.' and fraction digits, at least one digit in all.
// Most stored numbers are in the portable form already (no '+', no leading zero, no bare '.', no
// "-0"), and are then checked in one pass and handed on as they are.
[[gnu::noinline]] bool ToNumberOfAnyForm(std::string_view s, PortableScratch *scratch,
                                         std::string_view *portable, ValueKind *kind) {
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
  bool leadingZero = integerEnd - integer > 1 && integer[0] == '0';
  bool rewrite = sign == '+' || leadingZero || integerEnd == integer || point != (fractionEnd != fraction) ||
                 (sign == '-' && AllZero(integer, integerEnd) && AllZero(fraction, fractionEnd));
  if (rewrite) {
    RewriteNumber(sign, integer, integerEnd, fraction, fractionEnd, scratch, portable);
  } else {
    *portable = s;
  }
  return true;
}

bool ToNumber(std::string_view s, PortableScratch *scratch, std::string_view *portable, ValueKind *kind) {
  if (!UsualNumber(s, kind)) return ToNumberOfAnyForm(s, scratch, portable, kind);
  *portable = s;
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

// Year, '/' or '-', month, '/' or '-', day: four digits of year, one or two of month and day.
[[gnu::noinline]] bool ToDateOfAnyLayout(std::string_view s, PortableScratch *scratch,
                                         std::string_view *portable, ValueKind *kind) {
  auto separator = [&](size_t i) { return i < s.size() && IsDateSeparator(s[i]); };
  size_t yearDigits = Digits(s, 0);
  if (yearDigits != 4 || !separator(4)) return false;
  size_t monthDigits = Digits(s, 5);
  if (monthDigits < 1 || monthDigits > 2 || !separator(5 + monthDigits)) return false;
  size_t dayAt = 6 + monthDigits;
  size_t dayDigits = Digits(s, dayAt);
  if (dayDigits < 1 || dayDigits > 2 || dayAt + dayDigits != s.size()) return false;
  return PortableDate(s, Value(s.substr(0, 4)), Value(s.substr(5, monthDigits)),
                      Value(s.substr(dayAt, dayDigits)), scratch, portable, kind);
}

// The usual layout, YYYY/MM/DD (or already YYYY-MM-DD), checked at fixed places.
bool ToDate(std::string_view s, PortableScratch *scratch, std::string_view *portable, ValueKind *kind) {
  const char *d = s.data();
  if (s.size() != 10 || !IsDigit(d[0]) || !IsDigit(d[1]) || !IsDigit(d[2]) || !IsDigit(d[3]) ||
      !IsDateSeparator(d[4]) || !IsDigit(d[5]) || !IsDigit(d[6]) || !IsDateSeparator(d[7]) ||
      !IsDigit(d[8]) || !IsDigit(d[9]))
    return ToDateOfAnyLayout(s, scratch, portable, kind);
  int year = TwoDigits(d) * 100 + TwoDigits(d + 2);
  int month = TwoDigits(d + 5);
  int day = TwoDigits(d + 8);
  if (year < 1 || month < 1 || month > 12 || day < 1 || (day > 28 && day > DaysIn(year, month))) return false;
  *kind = ValueKind::kDate;
  if (d[4] == '-' && d[7] == '-') {
    *portable = s;
    return true;
  }
  char *out = scratch->bytes;
  std::memcpy(out, d, 10);
  out[4] = '-';
  out[7] = '-';
  *portable = std::string_view(out, 10);
  return true;
}

// Hour (one or two digits), ':', two digits of minutes, optionally ':' and two of seconds;
// 24:00 is the end of the day.
[[gnu::noinline]] bool ToTimeOfAnyLayout(std::string_view s, PortableScratch *scratch,
                                         std::string_view *portable, ValueKind *kind) {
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

// The usual layout, HH:MM, checked at fixed places.
bool ToTime(std::string_view s, PortableScratch *scratch, std::string_view *portable, ValueKind *kind) {
  const char *t = s.data();
  if (s.size() != 5 || !IsDigit(t[0]) || !IsDigit(t[1]) || t[2] != ':' || !IsDigit(t[3]) || !IsDigit(t[4]))
    return ToTimeOfAnyLayout(s, scratch, portable, kind);
  int hour = TwoDigits(t);
  int minute = TwoDigits(t + 3);
  if (minute > 59 || hour > 24 || (hour == 24 && minute != 0)) return false;
  *kind = ValueKind::kTime;
  *portable = s;
  return true;
}

}  // namespace

PortableConverter ConverterFor(FieldType type) {
  switch (type) {
    case FieldType::kNumber:
    case FieldType::kMoney:
      return &ToNumber;
    case FieldType::kDate:
      return &ToDate;
    case FieldType::kTime:
      return &ToTime;
    case FieldType::kText:
    case FieldType::kTextReserved:
    case FieldType::kSecondClassText:
      break;
  }
  return nullptr;
}

bool ToPortable(FieldType type, std::string_view stored, PortableScratch *scratch, std::string_view *portable,
                ValueKind *kind) {
  PortableConverter convert = ConverterFor(type);
  return convert != nullptr && convert(stored, scratch, portable, kind);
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
