/*
 * Checks with tables of names how fields become column names: blanks are filled in, repeats are
 * numbered, and a chosen style is applied before names are made unique.
 */
#include "host/writers/column_names.h"

#include <gtest/gtest.h>

namespace qadb::host {
namespace {

using Names = std::vector<std::string>;

// A made-up name must not collide either: in name_2, name, name the last cannot take name_2 and
// becomes name_3, and a blank second field beside field_2 becomes field_2_2.
TEST(MakeColumnNames, GivesEveryFieldAStableUniqueName) {
  struct Case {
    Names fields;
    Names columns;
  } cases[] = {
      {{"a", "b"}, {"a", "b"}},
      {{"", "b", ""}, {"field_1", "b", "field_3"}},
      {{"name", "name", "name"}, {"name", "name_2", "name_3"}},
      {{"Name", "NAME", "name"}, {"Name", "NAME_2", "name_3"}},  // SQLite folds ASCII case
      {{"name_2", "name", "name"}, {"name_2", "name", "name_3"}},
      {{"field_2", ""}, {"field_2", "field_2_2"}},
      {{"x", "x_2", "x"}, {"x", "x_2", "x_3"}},
      {{}, {}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(MakeColumnNames(c.fields), c.columns);
  }
}

// Names a query can use unquoted: lower case, or snake case, and unique again after.
TEST(ColumnNames, InTheStyleAsked) {
  // Snake case breaks before a capital that follows a small letter or digit, so HTTPServer2Go
  // splits only before Go.
  struct Case {
    std::string name, lower, snake;
  } cases[] = {
      {"Name", "name", "name"},
      {"every-type", "every-type", "every_type"},
      {"Unit price ($)", "unit price ($)", "unit_price"},
      {"firstName", "firstname", "first_name"},
      {"HTTPServer2Go", "httpserver2go", "httpserver2_go"},
      {"field_8", "field_8", "field_8"},
      {"2019 Sales", "2019 sales", "_2019_sales"},
      {"Zo\xC3\xAB M\xC3\xBCller", "zo\xC3\xAB m\xC3\xBCller", "zo\xC3\xAB_m\xC3\xBCller"},
      {"--", "--", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StyledName(NameStyle::kAsIs, c.name), c.name);
    EXPECT_EQ(StyledName(NameStyle::kLower, c.name), c.lower);
    EXPECT_EQ(StyledName(NameStyle::kSnake, c.name), c.snake);
  }
  // The first two differ until styled, then both give unit_price; "--" is left empty and takes its
  // position, field_3.
  EXPECT_EQ(StyledColumnNames(NameStyle::kSnake, {"Unit Price", "unit-price", "--"}),
            (std::vector<std::string>{"unit_price", "unit_price_2", "field_3"}));
  EXPECT_EQ(NameStyleFromName("snake"), NameStyle::kSnake);
  EXPECT_EQ(NameStyleFromName("camel"), std::nullopt);
}

}  // namespace
}  // namespace qadb::host
