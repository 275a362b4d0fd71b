// The header block's display settings and the codes they take, once, for the filter's
// converters, the host's schema and words, the builder and the spreadsheet number formats.
// Header-only and free of the standard library.
#pragma once

#include <cstdint>

namespace qaformat {

// Where the currency symbol goes (kCurrencyPositionPos); any other value: no symbol.
inline constexpr uint8_t kSymbolBefore = 1;
inline constexpr uint8_t kSymbolAfter = 2;
// kCurrencySpacePos: a space between symbol and amount.
inline constexpr uint8_t kSymbolSpaced = 1;
// kDecimalStylePos: the decimal separator; any other value: the point.
inline constexpr uint8_t kDecimalPoint = 1;
inline constexpr uint8_t kDecimalComma = 2;
// kTimeFormatPos: the clock; any other value: 24-hour with ':'.
inline constexpr uint8_t kTwelveHourClock = 1;
inline constexpr uint8_t kDotClock = 3;  // 24-hour with '.'
// kDateFormatPos: a database that says nothing else shows dates as MM/DD/YYYY.
inline constexpr uint8_t kUsualDateFormat = 9;
inline constexpr uint8_t kUsualMoneyDecimals = 2;

// kMoneyDecimalsPos holds the money fields' decimal places plus one (a byte, wrapping).
constexpr uint8_t MoneyDecimalsFromStored(uint8_t stored) { return static_cast<uint8_t>(stored - 1); }
constexpr uint8_t StoredMoneyDecimals(uint8_t decimals) { return static_cast<uint8_t>(decimals + 1); }

// The settings as a database holds them, money decimals decoded; the defaults are what the
// builder writes unless told otherwise.
struct DisplaySettings {
  uint8_t currencySymbol = '$';
  uint8_t currencyPosition = kSymbolBefore;
  uint8_t currencySpace = 0;
  uint8_t moneyDecimals = kUsualMoneyDecimals;
  uint8_t decimalStyle = kDecimalPoint;
  uint8_t timeFormat = 0;
  uint8_t dateFormat = kUsualDateFormat;

  constexpr bool decimalComma() const { return decimalStyle == kDecimalComma; }
  constexpr bool symbolBefore() const { return currencyPosition == kSymbolBefore; }
  constexpr bool symbolAfter() const { return currencyPosition == kSymbolAfter; }
  constexpr bool symbolSpaced() const { return currencySpace == kSymbolSpaced; }
  constexpr bool twelveHourClock() const { return timeFormat == kTwelveHourClock; }
  constexpr bool dotClock() const { return timeFormat == kDotClock; }
};

}  // namespace qaformat
