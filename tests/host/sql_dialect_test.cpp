// What SQL the dialects get: identifiers and strings quoted by each dialect's rules, and column
// names each server can take.
#include "host/writers/sql_dialect.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qadb::host {
namespace {

TEST(SqlDialect, QuotesIdentifiersAndStringsByTheDialectsRules) {
  EXPECT_EQ(SqlIdentifier(SqlDialect::kPostgresql, "a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(SqlIdentifier(SqlDialect::kMysql, "a`b\"c"), "`a``b\"c`");
  std::string pg, my;
  AppendSqlString(SqlDialect::kPostgresql, "it's \\ \n", pg);
  AppendSqlString(SqlDialect::kMysql, std::string("it's \\ \0", 8), my);
  EXPECT_EQ(pg, "'it''s \\ \n'");
  EXPECT_EQ(my, "_utf8mb4 X'69742773205C2000'");  // no backslash escapes, whatever the sql_mode
  std::string lite;
  AppendSqlString(SqlDialect::kSqlite, std::string("a\0'", 3), lite);
  EXPECT_EQ(lite, "CAST(X'610027' AS TEXT)");
  // The shells of SQLite and MySQL drop a CR at the end of a line, inside a string too.
  std::string liteCr, myCr, pgCr;
  AppendSqlString(SqlDialect::kSqlite, "q\r\nr", liteCr);
  AppendSqlString(SqlDialect::kMysql, "q\r\nr", myCr);
  AppendSqlString(SqlDialect::kPostgresql, "q\r\nr", pgCr);
  EXPECT_EQ(liteCr, "CAST(X'710D0A72' AS TEXT)");
  EXPECT_EQ(myCr, "_utf8mb4 X'710D0A72'");
  EXPECT_EQ(pgCr, "'q\r\nr'");  // PostgreSQL's rows go through COPY, which escapes CR itself
  std::string myPlain;
  AppendSqlString(SqlDialect::kMysql, "it's \"x\"\n", myPlain);
  EXPECT_EQ(myPlain, "'it''s \"x\"\n'");
}

// Quotes and PostgreSQL's NULs at the start, the end, side by side and interleaved: the runs
// between them are copied whole, every quote doubled, every NUL the stand-in.
TEST(SqlDialect, QuotesAndNulsWhereverTheyStand) {
  const std::string u = kPostgresqlNulStandIn;
  const std::string x40(40, 'x');
  struct Case {
    std::string text, postgresql;
  };
  const Case cases[] = {
      {"", "''"},
      {"'", "''''"},
      {"''x''", "'''''x'''''"},
      {std::string("\0'\0", 3), "'" + u + "''" + u + "'"},
      {std::string("a\0\0b'c'\0", 8), "'a" + u + u + "b''c''" + u + "'"},
      {x40 + "'" + x40, "'" + x40 + "''" + x40 + "'"},
  };
  for (const Case &c : cases) {
    std::string pg, lite;
    AppendSqlString(SqlDialect::kPostgresql, c.text, pg);
    EXPECT_EQ(pg, c.postgresql);
    if (c.text.find('\0') != std::string::npos) continue;
    AppendSqlString(SqlDialect::kSqlite, c.text, lite);
    EXPECT_EQ(lite, c.postgresql);  // the same rule where there is no NUL
  }
}

TEST(SqlDialect, ColumnNamesTheServersTake) {
  std::string long70(70, 'x');
  std::string accented = std::string(56, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9";  // é at bytes 56 to 61
  std::vector<std::string> columns = {long70, long70 + "y", "name  ", "Name", accented + "zzz"};
  EXPECT_EQ(SqlColumnNames(SqlDialect::kSqlite, columns), columns);
  std::vector<std::string> pg = SqlColumnNames(SqlDialect::kPostgresql, columns);
  EXPECT_EQ(pg[0], std::string(57, 'x'));
  EXPECT_EQ(pg[1], std::string(57, 'x') + "_2");
  EXPECT_EQ(pg[2], "name  ");
  EXPECT_EQ(pg[4], std::string(56, 'a'));  // cut before the character that would not fit whole
  std::vector<std::string> my = SqlColumnNames(SqlDialect::kMysql, columns);
  EXPECT_EQ(my[0], std::string(58, 'x'));
  EXPECT_EQ(my[1], std::string(58, 'x') + "_2");
  EXPECT_EQ(my[2], "name");
  EXPECT_EQ(my[3], "Name_2");          // MySQL's names ignore case
  EXPECT_EQ(my[4], accented + "zzz");  // 62 characters fit
  for (const std::string &name : pg) EXPECT_LE(name.size(), 63u) << name;
}

// Names a server refuses, changes or takes for another: control characters (a CR, a line feed at
// the end) are '_' in every dialect; MySQL ignores letter case beyond ASCII too.
TEST(SqlDialect, NamesEveryServerTakesAsTheSame) {
  struct Case {
    std::vector<std::string> columns;
    std::vector<std::string> sqlite, postgresql, mysql;
  } cases[] = {
      {{"Caf\xC3\xA9", "CAF\xC3\x89"},
       {"Caf\xC3\xA9", "CAF\xC3\x89"},
       {"Caf\xC3\xA9", "CAF\xC3\x89"},
       {"Caf\xC3\xA9", "CAF\xC3\x89_2"}},
      {{"\xCF\x83", "\xCE\xA3", "\xC2\xB5", "\xCE\x9C", "\xC5\xBF"},  // σ Σ µ Μ and the long s
       {"\xCF\x83", "\xCE\xA3", "\xC2\xB5", "\xCE\x9C", "\xC5\xBF"},
       {"\xCF\x83", "\xCE\xA3", "\xC2\xB5", "\xCE\x9C", "\xC5\xBF"},
       {"\xCF\x83", "\xCE\xA3_2", "\xC2\xB5", "\xCE\x9C", "\xC5\xBF"}},
      {{"end\n", "x\ry", "tab\t", "a\x7F", "c1\xC2\x85", "a b "},
       {"end_", "x_y", "tab_", "a_", "c1_", "a b "},
       {"end_", "x_y", "tab_", "a_", "c1_", "a b "},
       {"end_", "x_y", "tab_", "a_", "c1_", "a b"}},
      {{"a\r", "a\n"}, {"a_", "a__2"}, {"a_", "a__2"}, {"a_", "a__2"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns[0]);
    EXPECT_EQ(SqlColumnNames(SqlDialect::kSqlite, c.columns), c.sqlite);
    EXPECT_EQ(SqlColumnNames(SqlDialect::kPostgresql, c.columns), c.postgresql);
    EXPECT_EQ(SqlColumnNames(SqlDialect::kMysql, c.columns), c.mysql);
  }
  EXPECT_EQ(SqlTableName(SqlDialect::kMysql, "t\r "), "t_");
  EXPECT_EQ(SqlTableName(SqlDialect::kSqlite, "t\n"), "t_");
  EXPECT_EQ(SqlTableName(SqlDialect::kMysql, "   "), "records");
}

// The servers' types from what the values need: a table of fields, their extents and the types.
TEST(SqlDialect, TypesFromTheValues) {
  auto number = [](uint8_t decimals, uint32_t integer, uint32_t fraction) {
    Field field;
    field.format.type = FieldType::kNumber;
    field.format.decimals = decimals;
    field.extent = {true, integer, fraction, fraction > 0, integer + fraction + 1};
    return field;
  };
  Field money = number(0, 4, 1);
  money.format.type = FieldType::kMoney;
  Field unknown;
  unknown.format.type = FieldType::kMoney;
  Field text;
  text.extent = {true, 0, 0, false, 40};
  Field asText = number(0, 20, 0);
  asText.textValues = true;  // numbers kept as text, the longest 21 characters
  struct Case {
    Field field;
    const char *mysql, *postgresql;
  } cases[] = {
      {number(0, 18, 0), "BIGINT", "bigint"},
      {number(0, 19, 0), "DECIMAL(19,0)", "numeric"},  // past what 64 bits hold for certain
      {number(0, 3, 2), "DECIMAL(5,2)", "numeric"},    // a fraction in a whole-number field
      {number(2, 5, 1), "DECIMAL(7,2)", "numeric"},    // the field's decimals
      {number(qaformat::kDecimalsAsStored, 1, 7), "DECIMAL(8,7)", "numeric"},
      {number(2, 0, 0), "DECIMAL(2,2)", "numeric"},  // no value at all
      {money, "DECIMAL(6,2)", "numeric"},            // the settings' two money decimals
      {unknown, "DECIMAL(65,30)", "numeric"},        // no first reading
      {text, "VARCHAR(40)", "text"},
      {asText, "VARCHAR(21)", "text"},
  };
  TableLayout layout;
  layout.storedValues = true;
  for (const Case &c : cases) layout.fields.push_back(c.field);
  std::vector<std::string> mysql = SqlColumnTypes(SqlDialect::kMysql, layout);
  std::vector<std::string> postgresql = SqlColumnTypes(SqlDialect::kPostgresql, layout);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mysql[i], cases[i].mysql);
    EXPECT_EQ(postgresql[i], cases[i].postgresql);
  }
}

// Many texts: VARCHAR for the shortest while MySQL's row and InnoDB's page take them, LONGTEXT
// for the rest (and for a text longer than a VARCHAR holds).
TEST(SqlDialect, VarcharWhileTheRowHoldsIt) {
  TableLayout layout;
  layout.storedValues = true;
  for (uint64_t longest : {60000u, 50u, 300u, 20u}) {
    Field field;
    field.extent = {true, 0, 0, false, longest};
    layout.fields.push_back(field);
  }
  EXPECT_EQ(SqlColumnTypes(SqlDialect::kMysql, layout),
            (std::vector<std::string>{"LONGTEXT", "VARCHAR(50)", "VARCHAR(300)", "VARCHAR(20)"}));
  layout.fields.assign(300, layout.fields[1]);  // 300 columns of 50 characters: 201 bytes each in the page
  std::vector<std::string> types = SqlColumnTypes(SqlDialect::kMysql, layout);
  size_t varchars = static_cast<size_t>(std::count(types.begin(), types.end(), "VARCHAR(50)"));
  EXPECT_GT(varchars, 0u);
  EXPECT_LT(varchars, 300u);
  EXPECT_EQ(std::count(types.begin(), types.end(), "LONGTEXT"), static_cast<long>(300 - varchars));
}

}  // namespace
}  // namespace qadb::host
