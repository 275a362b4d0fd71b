// Which code page a database was written in: how qadb info shows each page's reading of its text,
// and what --encoding auto chooses, on databases written in each page by qadb make.
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "cli_test_support.h"

namespace qadb::cli::testing {
namespace {

class CodePages : public ::testing::Test {
 protected:
  // Writes the CSV (UTF-8) as a database in the code page; true when make took it.
  std::string Make(const std::string &csv, const std::string &encoding) {
    std::string path = dir / (encoding + ".qadb");
    WriteFile(dir / "in.csv", csv);
    Result make = Qadb({"make", dir / "in.csv", "--types", "text,text", "--encoding", encoding, "-o", path,
                        "--force"});
    EXPECT_EQ(make.status, 0) << make.err;
    return path;
  }
  ScratchDir dir;
};

// Each page's own letters (ø is not in cp437, € and ’ only in cp1252), and what the others read.
TEST_F(CodePages, AutoReadsEachPageAsItWasWritten) {
  struct Case {
    std::string encoding;
    std::string csv;
    std::string chosen;  // the auto line of info
  } cases[] = {
      {"cp437", "Name,City\nZo\u00eb M\u00fcller,K\u00f6ln\nJos\u00e9,Caf\u00e9 \u00a3 \u00bd\n",
       "cp437 (cp850 reads it alike)"},
      {"cp850", "Name,City\nZo\u00eb M\u00fcller,Troms\u00f8\n\u00d8rsted,N\u00fa\u00f1ez\n", "cp850"},
      {"cp1252", "Name,City\nZo\u00eb M\u00fcller,Troms\u00f8\nDon\u2019t,\u20ac 5\n", "cp1252"},
      {"latin1", "Name,City\nZo\u00eb M\u00fcller,Troms\u00f8\nJos\u00e9 N\u00fa\u00f1ez,K\u00f6ln\n",
       "cp1252 (latin1 reads it alike)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.encoding);
    std::string db = Make(c.csv, c.encoding);
    Result run = Qadb({"export", db, "--encoding", "auto"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.csv);
    EXPECT_EQ(run.err, "");
    Result info = Qadb({"info", db, "--encoding", "AUTO"});
    EXPECT_NE(info.out.find("\n  auto:    " + c.chosen + "\n"), std::string::npos) << info.out;
  }
}

TEST_F(CodePages, InfoShowsHowEachPageReadsTheFirstValues) {
  std::string db = Make("Name,City\nZo\u00eb,Troms\u00f8\nplain,text\n", "cp850");
  Result run = Qadb({"info", db});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("text:      bytes outside ASCII in 2 names and values; the first, as each code page "
                         "reads them:\n"
                         "  cp437:   Zo\u00eb | Troms\u00a2\n"
                         "  cp850:   Zo\u00eb | Troms\u00f8\n"
                         "  cp1252:  Zo\u2030 | Troms\u203a\n"
                         "  latin1:  Zo\\u0089 | Troms\\u009B\n"
                         "  auto:    cp850\n"
                         "whole:     yes\n"),
            std::string::npos)
      << run.out;
  Result ascii = Qadb({"info", Make("Name,City\nplain,text\n", "cp437")});
  EXPECT_NE(ascii.out.find("\ntext:      ASCII only (every code page reads it alike)\nwhole:"), std::string::npos)
      << ascii.out;
}

// A sign alone reads as a sign in more than one page: none wins, so the default, with a warning.
TEST_F(CodePages, AutoWithoutAClearWinnerTakesTheDefaultAndSaysSo) {
  std::string db = Make("Name,City\nhalf,\u00bd\n", "cp1252");
  Result run = Qadb({"export", db, "--encoding", "auto"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "qadb: warning: " + db +
                         ": --encoding auto: no code page reads its text clearly best, so cp437 (qadb info "
                         "shows how each reads it)\n");
  EXPECT_EQ(run.out, "Name,City\nhalf,\u255c\n");
  Result schema = Qadb({"schema", db, "--encoding", "auto"});
  EXPECT_EQ(schema.status, 2);
}

}  // namespace
}  // namespace qadb::cli::testing
