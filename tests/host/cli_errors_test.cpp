// Bad input and unwritable outputs: one line naming the file, a nonzero exit, and no output left
// behind, whole or in part.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "cli_fixture.h"
#include "cli_test_support.h"

namespace qadb::cli::testing {
namespace {

// Runs qadb as a separate process with inputs and outputs it has to refuse, then checks the exit
// status, the text on standard error and what is left in the output folder. The fixture gives each
// test a fresh scratch folder holding a good database, a junk file and an empty output folder. The
// tests expect 2 for a command line that cannot be carried out as written, 1 for trouble met with
// a file, the filter or the data, and 128 plus the signal number for an interrupted run. An exact
// match on standard error also rules out extra lines.
class Errors : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDatabase(MixedDatabase(), good);
    WriteFile(junk, std::string(8000, 'j'));
    // A fatal failure here keeps the test body from running, so a listing is not compared with a
    // folder that could not be made.
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  }
  // Must stay the first member: the paths below are built from it, and members are initialised in
  // the order they are declared.
  ScratchDir dir;
  std::string good = dir / "good.qadb";
  std::string junk = dir / "junk.qadb";
  std::string out = dir / "out";
};

// The rows run in order and share one output folder. The row with status 0 writes good.csv there,
// and the row after it needs that file to get its "already exists" message, so the two cannot be
// swapped or run apart.
TEST_F(Errors, BadInputsAndOutputsAreNamedWithWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
    int status;
  } cases[] = {
      {{"export", dir / "missing.qadb", "-o", out + "/a.csv"}, dir / "missing.qadb" + ": no such file", 1},
      {{"export", junk, "-o", out + "/a.csv"}, junk + ": not a Q&A database (the filter cannot read it)", 1},
      {{"export", out}, out + ": is a directory, not a database", 1},
      {{"export", good, "-o", dir / "no/such/dir/a.csv"},
       dir / "no/such/dir/a.csv" + ": cannot write: no such directory",
       1},
      {{"export", good, "-o", out}, "", 0},  // an existing directory takes the output as good.csv
      {{"export", good, "-o", out + "/good.csv"},
       out + "/good.csv: already exists (use --force to replace it)",
       1},
      {{"export", good, junk, "-o", dir / "x.csv"},
       dir / "x.csv" +
           ": several databases need -o to name an existing directory (or an .sqlite, .sql or .xlsx file, a "
           "table each)",
       2},
      {{"export", good, "--format", "sqlite"}, "sqlite output needs -o FILE (it cannot go to stdout)", 2},
      {{"export", good, "--format", "jsonl", "--encoding", "raw"},
       "--encoding raw cannot be used with jsonl, which must be UTF-8; name the database's code page instead",
       2},
      {{"export", good, "--encoding", "ebcdic"},
       "unknown encoding 'ebcdic' (cp437, cp850, cp1252, latin1, or raw or utf8 for the bytes unchanged)",
       2},
      {{"export", good, "-o", out + "/t.sqlite", "--table", "QADB_Fields"},
       out + "/t.sqlite: the table name qadb_fields is the one describing the fields; use --table",
       1},
      {{"export", good, "--format", "jsonl", "--no-header"},
       "--no-header is for csv, tsv and xlsx, which have a header row",
       2},
      {{"export", good, "--no-header", "-o", out + "/t.sqlite"},
       "--no-header is for csv, tsv and xlsx, which have a header row",
       2},
      {{"export", good, "--no-header", "--format", "sql"},
       "--no-header is for csv, tsv and xlsx, which have a header row",
       2},
      {{"export", good, "-o", out + "/y.xlsx", "--format", "csv"},
       out + "/y.xlsx: the name says xlsx but --format says csv (name it .csv, or leave --format out)",
       2},
      {{"export", good, "-o", out + "/y.txt"},
       out + "/y.txt: no format has the extension .txt; name one with --format (csv, tsv, jsonl, sqlite, "
             "xlsx, sql "
             "or json)",
       2},
      {{"export", good, "-o", out + "/y.sqlite", "--dialect", "mysql"},
       out + "/y.sqlite: the name says sqlite but --dialect says sql (name it .sql, or leave --dialect out)",
       2},
      {{"export", good, "--if-exists", "append", "--format", "csv"},
       "--if-exists is for --format sql and sqlite",
       2},
      {{"schema", junk}, junk + ": not a Q&A database (the filter cannot read it)", 1},
      {{"schema", good, "--json", "--sql", "mysql"},
       "--json and --sql do not go together: the one is the fields, the other a CREATE TABLE",
       2},
      {{"schema", good, "--table", "t"}, "--table is for --sql", 2},
      {{"schema", good, "--sql", "sqlite", "--encoding", "raw"},
       "--encoding raw cannot be used with --sql, which must be UTF-8 (raw and utf8 pass the bytes "
       "unchanged)",
       2},
      {{"info", dir / "missing.qadb"}, dir / "missing.qadb" + ": no such file", 1},
  };
  for (const Case &c : cases) {
    // A row may have just two arguments, such as export with a folder, so the third is added only
    // when it is there.
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    Result run = Qadb(c.args);
    EXPECT_EQ(run.status, c.status);
    // An empty message stands for a silent success; otherwise the whole of standard error is this
    // one line.
    EXPECT_EQ(run.err, c.message.empty() ? "" : "qadb: " + c.message + "\n");
  }
  // Only the one good export is there; no temporary files are left.
  EXPECT_EQ(Listing(out), (std::vector<std::string>{"good.csv"}));
}

// The buffer sizes offered are the ones the filter uses: it takes at most 1024 KiB.

// An empty name (a script's unset variable) is a usage error that says so, not a missing file
// named "", nor (for -o) a quiet switch to standard output.
TEST_F(Errors, AnEmptyFileNameIsAUsageError) {
  // A valid CSV, so that in the last row the empty output name is the one thing wrong.
  std::string csv = dir / "rows.csv";
  WriteFile(csv, "Name\nAda\n");
  // The option is the name the message begins with: the long form --output even where -o was
  // given, and the argument's own name for a positional one.
  struct Case {
    std::vector<std::string> args;
    std::string option;
  } cases[] = {
      {{"export", ""}, "databases"},
      {{"export", good, ""}, "databases"},
      {{"export", good, "-o", ""}, "--output"},
      {{"info", ""}, "databases"},
      {{"schema", ""}, "databases"},
      {{"make", "", "--types", "text", "-o", out + "/m.qadb"}, "csv"},
      {{"make", csv, "--types", "text", "-o", ""}, "--output"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.option);
    Result run = Qadb(c.args);
    EXPECT_EQ(run.status, 2);
    // Just the first line is compared; the test leaves open what may follow it.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
              "qadb: " + c.option + ": the name is empty (\"\"), which names no file");
    // Rows would show up here if an empty -o were taken as standard output.
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(Listing(out), std::vector<std::string>{});
}
TEST_F(Errors, TheBufferSizeIsOneTheFilterTakes) {
  // The upper limit itself is accepted and 1025 is the first size past it. The lower end is 1,
  // which the CSV variants of the export tests run with, so 0 is refused.
  EXPECT_EQ(Qadb({"export", good, "--buffer-kib", "1024"}).status, 0);
  for (const char *kib : {"0", "1025", "65536"}) {
    Result run = Qadb({"export", good, "--buffer-kib", kib});
    EXPECT_EQ(run.status, 2) << kib;
    EXPECT_EQ(run.out, "") << kib;
  }
}

// Mode 0 closes the file to an ordinary user but not to root, so the test takes one of two routes
// to the same expected message.
TEST_F(Errors, UnreadableFile) {
  ASSERT_EQ(chmod(good.c_str(), 0), 0);
  Result run;
  // Asks whether this user can still read the file despite its mode. If so, the scratch folder is
  // opened to others first, so that the file's own mode is what stops nobody, not the folder
  // around it.
  if (access(good.c_str(), R_OK) == 0) {
    // Root reads every file: qadb runs as the user nobody, to whom this one is closed.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // Clearing the supplementary groups matters too: without it the process would keep the group
    // rights of root.
    std::vector<std::string> asNobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                         QADB_PATH};
    // A build in a folder closed to others (a private temporary folder) cannot run as nobody.
    std::vector<std::string> version = asNobody;
    // A trial run that needs no database, so a failure here is about starting the program and not
    // about the closed file.
    version.push_back("--version");
    if (Program(version).status != 0)
      GTEST_SKIP() << "the user nobody cannot run " << QADB_PATH << " where it was built";
    // The trial used a copy, so this list still ends with the program's path and takes the real
    // arguments next.
    asNobody.insert(asNobody.end(), {"export", good});
    run = Program(asNobody);
  } else {
    run = Qadb({"export", good});
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "qadb: " + good + ": not readable (permission denied)\n");
}

// A database with no fields makes no table in any format: the same refusal for each, no output.
TEST_F(Errors, ADatabaseWithNoFieldsIsRefusedByEveryFormat) {
  // The field list stays empty. There are two records, so the refusal cannot come from a lack of
  // records.
  builder::DatabasePlan desc;
  builder::RecordPlan empty;
  desc.records = {empty, empty};
  std::string noFields = dir / "nofields.qadb";
  MakeDatabase(desc, noFields);
  for (const char *name : {"n.csv", "n.tsv", "n.jsonl", "n.sqlite", "n.xlsx"}) {
    SCOPED_TRACE(name);
    Result run = Qadb({"export", noFields, "-o", out + "/" + name});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qadb: " + noFields + ": the database has no fields, so there is nothing to export\n");
  }
  // Standard output has no file to remove, so the refusal has to come before the first byte, even
  // before an empty header line.
  Result toStdout = Qadb({"export", noFields});
  EXPECT_EQ(toStdout.status, 1);
  EXPECT_EQ(toStdout.out, "");
  EXPECT_EQ(Listing(out), std::vector<std::string>{});
}

// The options stand between the two databases on purpose: both names must still be taken as
// inputs. With a folder as output each database has its own file, so the good one is kept while
// the status still reports the failure.
TEST_F(Errors, OneBadDatabaseAmongSeveralFailsTheRunButNotTheOthers) {
  Result run = Qadb({"export", good, "--values", "display", junk, "-o", out, "-j", "2"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "qadb: " + junk + ": not a Q&A database (the filter cannot read it)\n");
  EXPECT_EQ(Listing(out), (std::vector<std::string>{"good.csv"}));
  EXPECT_EQ(ReadFile(out + "/good.csv"), kMixedCsv);
}

TEST_F(Errors, TheFilterIsFoundOrNamed) {
  Result missing = Qadb({"export", good, "--filter", dir / "nofilter.so"});
  EXPECT_EQ(missing.status, 1);
  // A match at position 0 means the message starts with this text; the reason after it is left
  // open.
  EXPECT_EQ(missing.err.rfind("qadb: " + dir / "nofilter.so" + ": cannot use the filter: ", 0), 0u)
      << missing.err;
  Result fromEnvironment = Qadb({"export", good}, {"QADB_FILTER=" + dir / "nofilter.so"});
  EXPECT_EQ(fromEnvironment.status, 1);
  EXPECT_NE(fromEnvironment.err.find("nofilter.so"), std::string::npos);
  // A file that exists and can be read but is no library: being found is not enough to be used as
  // the filter.
  Result notAFilter = Qadb({"export", good, "--filter", good});
  EXPECT_EQ(notAFilter.status, 1);
}

// An export stopped by a signal halfway through removes its temporary file.
TEST_F(Errors, AnInterruptedExportLeavesNoOutput) {
  // The 150000 extra records make the export long enough for the signal to arrive while it is
  // still writing.
  builder::DatabasePlan desc = MixedDatabase();
  for (int r = 0; r < 150000; ++r)
    desc.records.push_back({{"record " + std::to_string(r), std::to_string(r)}});
  std::string big = dir / "big.qadb";
  MakeDatabase(desc, big);
  Process export_ = Start({"export", big, "-o", out + "/big.xlsx"});
  bool begun = false;
  // Waits up to 500 times 10 ms, about 5 seconds, for the first entry in the output folder.
  // Signalling earlier could stop the program before it had made a file to clean up.
  for (int i = 0; i < 500 && !begun; ++i) {
    begun = !Listing(out).empty();
    if (!begun) usleep(10000);
  }
  ASSERT_TRUE(begun) << "the export never began its output";
  export_.Signal(SIGINT);
  // SIGINT is 2, so the status is 130, as a shell reports it. An export that finished first would
  // fail here and also leave big.xlsx in the listing.
  EXPECT_EQ(export_.Wait(), 128 + SIGINT);
  EXPECT_EQ(Listing(out), std::vector<std::string>{});
}

}  // namespace
}  // namespace qadb::cli::testing
