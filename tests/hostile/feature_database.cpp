/*
 * Builds plans for small databases, and in one case finished bytes, for tests that feed them to
 * the reader. The two-field plan is the common base: one function replaces its names with
 * hand-made blocks, another builds it and then damages a length in the result.
 */
#include "feature_database.h"

#include <string>

#include "qaformat/layout.h"

namespace qadb::hostile {

using builder::BlockPlace;
using builder::DatabasePlan;
using builder::FieldPlan;
using builder::Layout;

DatabasePlan EveryFeaturePlan(Layout layout) {
  DatabasePlan desc;
  desc.layout = layout;
  // Record values are matched to fields by position, so a field added here needs a value at the
  // same place in all three records.
  desc.fields = {
      FieldPlan::Text("Name"),
      FieldPlan::Text3("Code").Align(3),
      FieldPlan::Number("Count", 0, false),
      FieldPlan::Number("Amount", 2, true),
      FieldPlan::Number("Ratio", -1, false),
      FieldPlan::Raw("Odd", 0x10, 1),  // decimals 252
      FieldPlan::Money("Price", true),
      FieldPlan::Money("Cost", false).Align(1),
      FieldPlan::Date("Born"),
      FieldPlan::Time("At"),
      FieldPlan::Text("Hidden").Unnamed(),
      FieldPlan::Text("Notes"),
  };
  desc.display.currencyPosition = 2;
  desc.display.currencySpace = 1;
  desc.display.decimalStyle = 2;
  desc.display.timeFormat = 1;
  desc.display.dateFormat = 11;
  std::string longText(150, 'x');
  // Index 127 is the 128th byte, and the 'x' after it completes the pair.
  longText[127] = '\xFF';  // a pair across the first chunk's end
  // The host fault tests expect exactly three rows from this plan.
  desc.records = {
      {{"Smith", "A1", "42", "1234567.891", "3.25", "7", "1234.5", "99", "1994/03/07", "13:45", "h",
        longText}},
      {{"", "", "", "", "", "", "", "", "", "", "", ""}},
      {{"a\xFF b", "B2", "-5", ".5", "x", "1", "-12.50", "000123.1", "2004-11-25", "24:00", "", "end"},
       1,
       0,
       1},  // skip every second field
  };
  // Twelve fields at four names a block need more than one name block.
  if (layout == Layout::Older) desc.namesPerBlock = 4;
  desc.extraBlocks = {
      {0, 31, {1, 2, 3}, BlockPlace::BeforeStructure},
      {3, 9, {0, 0, 250}, BlockPlace::AfterHeader},
      {0, 31, {}, BlockPlace::AfterFirstRecord},
  };
  return desc;
}

DatabasePlan TwoFieldPlan(Layout layout) {
  DatabasePlan desc;
  desc.layout = layout;
  desc.fields = {FieldPlan::Text("Name"), FieldPlan::Number("Qty", 0, false)};
  desc.records = {{{"Smith", "42"}}};
  return desc;
}

DatabasePlan MarkerFreeNameBlocksPlan(size_t continuations, uint16_t blockLength, bool oneAtTheEnd) {
  DatabasePlan desc = TwoFieldPlan(Layout::Older);
  desc.omitFieldNames = true;
  // blockLength includes the block header, so it must be at least kBlockHeaderSize; a smaller
  // value would turn into a huge vector size.
  const std::vector<uint8_t> data(blockLength - qaformat::kBlockHeaderSize, 0);
  // The bound is inclusive because the first pass adds the name block itself: two continuations
  // give three blocks.
  for (size_t k = 0; k <= continuations; ++k) {
    desc.extraBlocks.push_back({qaformat::kMinNameClass, qaformat::kOlderNameKind, data, BlockPlace::AtEnd});
  }
  if (oneAtTheEnd) desc.extraBlocks.push_back({0, 9, {0, 1, 0, 0, 0}, BlockPlace::AtEnd});
  return desc;
}

std::vector<uint8_t> DefinitionsClaimingAllBytes(Layout layout) {
  // The damage is done after building, so everything but the two length bytes stays as the builder
  // wrote it.
  builder::BuiltDatabase db = builder::Build(TwoFieldPlan(layout));
  db.bytes[db.fieldDefPos + qaformat::kBlockUsedPos] = 0xFF;
  db.bytes[db.fieldDefPos + qaformat::kBlockUsedPos + 1] = 0xFF;
  return db.bytes;
}

}  // namespace qadb::hostile
