/*
 * Builds field descriptions by translating a readable choice, such as decimals or grouping, into
 * the type class and attribute bytes. The named factories all end in Raw, and Align and Unnamed
 * then adjust the result in place and can be chained.
 */
#include <stdexcept>
#include <utility>

#include "database_builder.h"
#include "qaformat/field_definition.h"

namespace qadb::builder {
namespace {

namespace fmt = qaformat;
using fmt::kAlignMask;
using fmt::kNumericClass;
constexpr uint8_t kText3Class = fmt::kSecondTextClass;
constexpr uint8_t kNumberNoDecimals = fmt::kNumberNoDecimalsSubtype;
constexpr uint8_t kNumberAsStored = fmt::kNumberAsStoredSubtype;
constexpr uint8_t kGroupedNumberBase = fmt::kGroupedNumberSubtype;  // + decimals
constexpr uint8_t kMoney = fmt::kMoneySubtype;
constexpr uint8_t kGroupedMoney = fmt::kGroupedMoneySubtype;
constexpr uint8_t kDate = fmt::kDateSubtype;
constexpr uint8_t kTime = fmt::kTimeSubtype;

}  // namespace

// Stores both bytes unchecked, so any combination can be made, including ones the other factories
// refuse.
FieldPlan FieldPlan::Raw(std::string name, uint8_t typeClass, uint8_t attribute) {
  FieldPlan field;
  field.name = std::move(name);
  field.typeClass = typeClass;
  field.attribute = attribute;
  return field;
}

FieldPlan FieldPlan::Text(std::string name) { return Raw(std::move(name), 0x00, 0); }

FieldPlan FieldPlan::Text3(std::string name) { return Raw(std::move(name), kText3Class, 0); }

FieldPlan FieldPlan::Number(std::string name, int decimals, bool grouped) {
  // The upper limit keeps subtypes apart: 8 ungrouped decimals would give 5 + 8 = 13, which is the
  // subtype for money.
  if (decimals < -1 || decimals > 7) {
    throw std::invalid_argument("number field decimals must be 0..7 or -1 (as stored), not " +
                                std::to_string(decimals));
  }
  if (decimals == -1) {
    // Only the ungrouped family has an "as stored" subtype.
    if (grouped) throw std::invalid_argument("a number shown as stored cannot be grouped");
    return Raw(std::move(name), kNumericClass, kNumberAsStored);
  }
  // Grouped subtypes run on without a gap, so 0 decimals needs no special case. In the ungrouped
  // family 5 is taken, so 0 maps to 4 while 2 decimals give 5 + 2 = 7.
  if (grouped)
    return Raw(std::move(name), kNumericClass, static_cast<uint8_t>(kGroupedNumberBase + decimals));
  // Ungrouped: 4 = no decimals, 6..12 = 1..7 decimals (5 is "as stored").
  return Raw(std::move(name), kNumericClass,
             decimals == 0 ? kNumberNoDecimals : static_cast<uint8_t>(kNumberAsStored + decimals));
}

FieldPlan FieldPlan::Money(std::string name, bool grouped) {
  return Raw(std::move(name), kNumericClass, grouped ? kGroupedMoney : kMoney);
}

FieldPlan FieldPlan::Date(std::string name) { return Raw(std::move(name), kNumericClass, kDate); }

FieldPlan FieldPlan::Time(std::string name) { return Raw(std::move(name), kNumericClass, kTime); }

FieldPlan &FieldPlan::Align(int align) {
  if (align < 0 || align > 3)
    throw std::invalid_argument("alignment must be 0..3, not " + std::to_string(align));
  // The old alignment is cleared first, or Align(1) followed by Align(2) would combine to 3. The
  // subtype bits survive: 0x0D with align 2 becomes 0x4D.
  attribute = static_cast<uint8_t>((attribute & ~kAlignMask) | (align << fmt::kAlignShift));
  return *this;
}

// The name itself is kept. The older layout skips it when writing names, but the newer layout's
// name block still holds it.
FieldPlan &FieldPlan::Unnamed() {
  unnamed = true;
  return *this;
}

}  // namespace qadb::builder
