// What SQL the dialects get: identifiers and strings quoted by each dialect's rules, and column
// names each server can take.
#include "host/writers/sql_dialect.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qadb::host
