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
      // What XML cannot hold in a name: a control, bytes that are not UTF-8 (a Latin-1 file name).
      {"a\x01" "b\x7F", "a_b_"},
      {"caf\xE9 \xC3", "caf_ _"},
      {"\xED\xA0\x80z", "___z"},  // a surrogate's three bytes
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

// Several tables in one workbook: unique without regard to case, within 31 characters, never
// taking another table's own name.
TEST(SheetName, SeveralTablesGetUniqueNames) {
  struct Case {
    std::vector<std::string> tables;
    std::vector<std::string> sheets;
  } cases[] = {
      {{"db", "other"}, {"db", "other"}},
      {{"db", "DB", "db"}, {"db", "DB-2", "db-3"}},
      {{"a", "a", "a-2"}, {"a", "a-3", "a-2"}},
      {{std::string(40, 'n'), std::string(35, 'n')}, {std::string(31, 'n'), std::string(29, 'n') + "-2"}},
      {{"a:b", "a/b"}, {"a_b", "a_b-2"}},
      {{"qadb_fields", "records", ""}, {"qadb_fields_", "records", "records-2"}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(UniqueSheetNames(c.tables, "qadb_fields"), c.sheets) << c.tables[0];
  }
}

TEST(ColumnWidth, RoomForTheTextWithinLimits) {
  EXPECT_EQ(ColumnWidth(0), 6.0);
  EXPECT_EQ(ColumnWidth(10), 12.0);
  EXPECT_EQ(ColumnWidth(1000), 60.0);
}

}  // namespace
}  // namespace qadb::host
