#include "feature_database.h"

#include <string>

namespace qadb::hostile {

using builder::BlockPlace;
using builder::DatabaseSpec;
using builder::FieldSpec;
using builder::Layout;

DatabaseSpec EveryFeatureSpec(Layout layout) {
  DatabaseSpec spec;
  spec.layout = layout;
  spec.fields = {
      FieldSpec::Text("Name"),
      FieldSpec::Text3("Code").Align(3),
      FieldSpec::Number("Count", 0, false),
      FieldSpec::Number("Amount", 2, true),
      FieldSpec::Number("Ratio", -1, false),
      FieldSpec::Raw("Odd", 0x10, 1),  // decimals 252
      FieldSpec::Money("Price", true),
      FieldSpec::Money("Cost", false).Align(1),
      FieldSpec::Date("Born"),
      FieldSpec::Time("At"),
      FieldSpec::Text("Hidden").Unnamed(),
      FieldSpec::Text("Notes"),
  };
  spec.display.currencyPosition = 2;
  spec.display.currencySpace = 1;
  spec.display.decimalStyle = 2;
  spec.display.timeFormat = 1;
  spec.display.dateFormat = 11;
  std::string longText(150, 'x');
  longText[127] = '\xFF';  // a pair across the first chunk's end
  spec.records = {
      {{"Smith", "A1", "42", "1234567.891", "3.25", "7", "1234.5", "99", "1994/03/07", "13:45", "h",
        longText}},
      {{"", "", "", "", "", "", "", "", "", "", "", ""}},
      {{"a\xFF b", "B2", "-5", ".5", "x", "1", "-12.50", "000123.1", "2004-11-25", "24:00", "", "end"},
       1,
       0,
       1},  // skip every second field
  };
  if (layout == Layout::Older) spec.namesPerBlock = 4;
  spec.extraBlocks = {
      {0, 31, {1, 2, 3}, BlockPlace::BeforeStructure},
      {3, 9, {0, 0, 250}, BlockPlace::AfterHeader},
      {0, 31, {}, BlockPlace::AfterFirstRecord},
  };
  return spec;
}

}  // namespace qadb::hostile
