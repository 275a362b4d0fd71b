// What a field definition's bytes mean: from the type class (definition byte 3) and the attribute
// (byte 27) to the field's type, alignment, decimals and grouping, by constant tables. Shared by
// the filter, the builder and the host; allocation-free and without the standard library.
#pragma once

#include <cstdint>

#include "layout.h"

namespace qaformat {

// The type codes the reader hands to its converters.
enum FieldType : uint16_t {
  kText = 1,             // long values are delivered in chunks
  kTextReserved = 2,     // no definition decodes to it; delivered as text
  kSecondClassText = 3,  // type class 0x20
  kNumber = 4,
  kMoney = 5,
  kDate = 6,
  kTime = 7,
};

// Type classes: the high four bits of definition byte 3.
inline constexpr uint8_t kTypeClassMask = 0xF0;
inline constexpr uint8_t kNumericClass = 0x10;
inline constexpr uint8_t kSecondTextClass = 0x20;

// Attribute byte: the subtype within the numeric family and the alignment bits.
inline constexpr uint8_t kSubtypeMask = 0x1F;
inline constexpr uint8_t kAlignMask = 0x60;
inline constexpr int kAlignShift = 5;  // alignment bits 0x20, 0x40, 0x60 give 1, 2, 3

// Alignment codes as handed to the host.
inline constexpr uint8_t kAlignLeft = 1;
inline constexpr uint8_t kAlignRight = 2;

// Number decimals: 127 shows the value as stored; subtypes 0 to 3 give 251 to 254.
inline constexpr uint8_t kDecimalsAsStored = 127;

// Subtypes of the numeric family the builder writes (see the table below for all 32).
inline constexpr uint8_t kNumberNoDecimalsSubtype = 4;
inline constexpr uint8_t kNumberAsStoredSubtype = 5;  // 6..12: 1..7 decimals
inline constexpr uint8_t kGroupedNumberSubtype = 15;  // + decimals, 0..7
inline constexpr uint8_t kMoneySubtype = 13;
inline constexpr uint8_t kGroupedMoneySubtype = 23;
inline constexpr uint8_t kDateSubtype = 24;
inline constexpr uint8_t kTimeSubtype = 25;

// One decoded definition. Decimals and grouping mean something only where `setsDecimals` and
// `setsGrouping` say so; the filter leaves its descriptor's values alone otherwise.
struct FieldDescription {
  uint16_t type;        // FieldType
  uint8_t align;        // 1, 2 or 3
  uint8_t decimals;     // numbers: places shown, kDecimalsAsStored, or 251..254 (subtypes 0..3)
  uint8_t groupDigits;  // 1: integer digits grouped by three (numbers, money)
  bool setsDecimals;    // numbers only: money cells take the header's money decimals
  bool setsGrouping;    // numbers and money
};

// The numeric family (class 0x10) by subtype: type, default alignment, decimals, grouping.
inline constexpr FieldDescription kNumericSubtypes[32] = {
    {kNumber, kAlignRight, 251, 0, true, true},                // 0: sub - 5 as a byte
    {kNumber, kAlignRight, 252, 0, true, true},                // 1
    {kNumber, kAlignRight, 253, 0, true, true},                // 2
    {kNumber, kAlignRight, 254, 0, true, true},                // 3
    {kNumber, kAlignRight, 0, 0, true, true},                  // 4: no decimals
    {kNumber, kAlignRight, kDecimalsAsStored, 0, true, true},  // 5: as stored
    {kNumber, kAlignRight, 1, 0, true, true},                  // 6..12: 1..7 decimals
    {kNumber, kAlignRight, 2, 0, true, true},
    {kNumber, kAlignRight, 3, 0, true, true},
    {kNumber, kAlignRight, 4, 0, true, true},
    {kNumber, kAlignRight, 5, 0, true, true},
    {kNumber, kAlignRight, 6, 0, true, true},
    {kNumber, kAlignRight, 7, 0, true, true},
    {kMoney, kAlignRight, 0, 0, false, true},  // 13, 14: money
    {kMoney, kAlignRight, 0, 0, false, true},
    {kNumber, kAlignRight, 0, 1, true, true},  // 15..22: grouped, 0..7 decimals
    {kNumber, kAlignRight, 1, 1, true, true},
    {kNumber, kAlignRight, 2, 1, true, true},
    {kNumber, kAlignRight, 3, 1, true, true},
    {kNumber, kAlignRight, 4, 1, true, true},
    {kNumber, kAlignRight, 5, 1, true, true},
    {kNumber, kAlignRight, 6, 1, true, true},
    {kNumber, kAlignRight, 7, 1, true, true},
    {kMoney, kAlignRight, 0, 1, false, true},  // 23: grouped money
    {kDate, kAlignLeft, 0, 0, false, false},   // 24
    {kTime, kAlignLeft, 0, 0, false, false},   // 25: every subtype with bits 25 set
    {kMoney, kAlignRight, 0, 1, false, true},  // 26
    {kTime, kAlignLeft, 0, 0, false, false},   // 27
    {kMoney, kAlignRight, 0, 1, false, true},  // 28
    {kTime, kAlignLeft, 0, 0, false, false},   // 29
    {kMoney, kAlignRight, 0, 1, false, true},  // 30
    {kTime, kAlignLeft, 0, 0, false, false},   // 31
};

inline constexpr FieldDescription kTextDescription = {kText, kAlignLeft, 0, 0, false, false};
inline constexpr FieldDescription kSecondClassTextDescription = {
    kSecondClassText, kAlignLeft, 0, 0, false, false};

// The field a definition describes, from its type class and attribute bytes.
constexpr FieldDescription DescribeField(uint8_t typeClass, uint8_t attribute) {
  FieldDescription field = kTextDescription;
  switch (typeClass & kTypeClassMask) {
    case kNumericClass:
      field = kNumericSubtypes[attribute & kSubtypeMask];
      break;
    case kSecondTextClass:
      field = kSecondClassTextDescription;
      break;
    default:
      break;
  }
  uint8_t alignBits = attribute & kAlignMask;
  if (alignBits != 0) field.align = static_cast<uint8_t>(alignBits >> kAlignShift);
  return field;
}

// Bytes 2 and 4 of a definition: the field has no entry in the older layout's name block.
constexpr bool IsUnnamed(uint8_t markByte, uint8_t flagByte) {
  return markByte == kUnnamedMark && flagByte == kUnnamedFlag;
}

// The attribute byte for a subtype and an alignment code (0: the type's default).
constexpr uint8_t Attribute(uint8_t subtype, int align) {
  return static_cast<uint8_t>((subtype & kSubtypeMask) | ((align << kAlignShift) & kAlignMask));
}

// The decode rules, checked against the table: subtype 24 a date, every subtype with the bits of
// 25 a time, then below 15 a number with sub - 5 decimals (money from 8 on), then a grouped
// number with sub - 15 decimals (money from 8 on).
namespace detail {
constexpr bool FollowsTheRules(uint8_t sub) {
  const FieldDescription &d = kNumericSubtypes[sub];
  if (sub == kDateSubtype) return d.type == kDate && d.align == kAlignLeft;
  if ((sub & kTimeSubtype) == kTimeSubtype) return d.type == kTime && d.align == kAlignLeft;
  if (d.align != kAlignRight || !d.setsGrouping) return false;
  if (sub < kGroupedNumberSubtype) {
    int places = sub - 5;
    if (places >= 8) return d.type == kMoney && d.groupDigits == 0 && !d.setsDecimals;
    uint8_t decimals = sub == kNumberNoDecimalsSubtype ? 0
                       : sub == kNumberAsStoredSubtype ? kDecimalsAsStored
                                                       : static_cast<uint8_t>(places);
    return d.type == kNumber && d.decimals == decimals && d.groupDigits == 0 && d.setsDecimals;
  }
  int places = sub - kGroupedNumberSubtype;
  if (places >= 8) return d.type == kMoney && d.groupDigits == 1 && !d.setsDecimals;
  return d.type == kNumber && d.decimals == places && d.groupDigits == 1 && d.setsDecimals;
}
constexpr bool TableFollowsTheRules() {
  for (int sub = 0; sub < 32; ++sub) {
    if (!FollowsTheRules(static_cast<uint8_t>(sub))) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::TableFollowsTheRules());

}  // namespace qaformat
