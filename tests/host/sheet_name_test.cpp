// Sheet names a spreadsheet program accepts, made from database names, and column widths.
#include "host/writers/sheet_name.h"

#include <gtest/gtest.h>

namespace qadb::host {
namespace {

TEST(SheetName, FromTheDatabaseNameMadeValid) {
  struct Case {
    std::string name;
    std::string sheet;
  } cases[] = {
      {"customers", "customers"},
      {"a:b\\c/d?e*f[g]h", "a_b_c_d_e_f_g_h"},
      {"'quoted'", "_quoted_"},
      {"", "records"},
      {"exactly-thirty-one-characters-x", "exactly-thirty-one-characters-x"},
      {"thirty-two-characters-is-too-mny", "thirty-two-characters-is-too-mn"},
      // Cut by characters, never inside one.
      {"\xC3\xA9t\xC3\xA9-" + std::string(30, 'x'), "\xC3\xA9t\xC3\xA9-" + std::string(27, 'x')},
      {"QADB_Fields", "QADB_Fields_"},  // the describing sheet's name, in another case
      {"history", "history_"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(SheetName(c.name, "qadb_fields"), c.sheet) << c.name;
  }
}

TEST(SheetName, FurtherSheetsAreNumberedWithinTheLimit) {
  EXPECT_EQ(NumberedSheetName("orders", 1), "orders");
  EXPECT_EQ(NumberedSheetName("orders", 2), "orders (2)");
  std::string longest(31, 'n');
  EXPECT_EQ(NumberedSheetName(longest, 12), std::string(26, 'n') + " (12)");
}

TEST(ColumnWidth, RoomForTheTextWithinLimits) {
  EXPECT_EQ(ColumnWidth(0), 6.0);
  EXPECT_EQ(ColumnWidth(10), 12.0);
  EXPECT_EQ(ColumnWidth(1000), 60.0);
}

}  // namespace
}  // namespace qadb::host
