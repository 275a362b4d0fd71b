#include "host/writers/column_names.h"

#include <gtest/gtest.h>

namespace qadb::host {
namespace {

using Names = std::vector<std::string>;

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

}  // namespace
}  // namespace qadb::host
