// The database most command-line tests read: every field type, a duplicate and a missing name,
// a code page 437 byte, text that CSV must quote, and a record of empty values.
#pragma once

#include "builder/database_builder.h"

namespace qadb::cli::testing {

inline builder::DatabasePlan MixedDatabase() {
  using builder::FieldPlan;
  builder::DatabasePlan desc;
  desc.fields = {FieldPlan::Text("Name"),
                 FieldPlan::Number("Count", 2, true),
                 FieldPlan::Money("Price", false),
                 FieldPlan::Date("Born"),
                 FieldPlan::Time("At"),
                 FieldPlan::Text3("name"),
                 FieldPlan::Text("code").Unnamed()};
  desc.records = {
      {{"Zo\x89", "1234.5", "12.5", "1994/03/07", "13:45", "a,\"b\"\nc", "u"}},
      {{"", "", "", "", "", "plain", ""}},
  };
  return desc;
}

// MixedDatabase as `qadb export --format csv` writes it (code page 437 to UTF-8).
inline constexpr const char *kMixedCsv =
    "Name,Count,Price,Born,At,name_2,field_7\n"
    "Zo\xC3\xAB,\"1,234.50\",$12.50,03/07/1994,13:45,\"a,\"\"b\"\"\nc\",u\n"
    "\"\",,,,,plain,\"\"\n";

}  // namespace qadb::cli::testing
