// The habits of the shell that qadb follows: standard input and output as -, pipes, names in any
// letter case, databases of the same name from several folders, help, and counts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cli_fixture.h"
#include "cli_test_support.h"

namespace qadb::cli::testing {
namespace {

// Members are initialized before SetUp runs, so MakeDatabase finds the folder already there and
// each test starts from a database of its own. Paths appear inside longer string sums as dir / "x"
// without parentheses because / binds tighter than +.
class Habits : public ::testing::Test {
 protected:
  void SetUp() override { MakeDatabase(MixedDatabase(), db); }
  // Runs a shell command line with $QADB set to the qadb under test.
  Result Shell(const std::string &line) {
    // It has to be bash, since a case below uses process substitution, <(...), which plain sh need
    // not have. The semicolon matters too: QADB is set before the line is expanded, so $QADB also
    // works after a TMPDIR= prefix.
    return Program({"/bin/bash", "-c", "QADB=" + std::string(QADB_PATH) + "; " + line});
  }
  // Declared before db, whose initializer uses it; members are initialized in declaration order.
  ScratchDir dir;
  std::string db = dir / "mixed.qadb";
};

TEST_F(Habits, StandardInputPipesAndStandardOutput) {
  // What --limit 0 must still print. It equals the first line of kMixedCsv: the second name,
  // differing only in case, becomes name_2, and the unnamed seventh field becomes field_7.
  const std::string header = "Name,Count,Price,Born,At,name_2,field_7\n";
  struct Case {
    std::string line;
    std::string out;
  } cases[] = {
      {"cat " + db + " | $QADB export - --values display", kMixedCsv},
      {"$QADB export - --values display < " + db, kMixedCsv},
      {"cat " + db + " | $QADB export /dev/stdin -o - --format csv --values display", kMixedCsv},
      {"$QADB export <(cat " + db + ") --limit 0", header},
      {"cat " + db + " | $QADB export - --values display -o " + dir / "piped.csv" + " && cat " +
           dir / "piped.csv",
       kMixedCsv},
      {"cat " + db + " | $QADB schema - --json | head -c 1", "["},
      {"cat " + db + " | $QADB info - | head -n 1",
       "database:  - (" + std::to_string(ReadFile(db).size()) + " bytes)\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    Result run = Shell(c.line);
    // Without pipefail the status of a pipeline is that of its last command, so in the cases
    // ending in head this checks head and not qadb. There the output and the empty standard error
    // are what speak for qadb.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
  // The output of standard input in a folder is named stdin; its copy leaves nothing behind.
  ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
  // TMPDIR is the output folder itself, so a temporary copy that outlived the run would show up as
  // an extra entry in the listing below. Two databases are given, and each gets a file in the
  // folder.
  Result toFolder = Shell("cat " + db + " | TMPDIR=" + dir / "out" + " $QADB export - " + db + " -o " +
                          dir / "out" + " --values display");
  EXPECT_EQ(toFolder.status, 0) << toFolder.err;
  EXPECT_EQ(Listing(dir / "out"), (std::vector<std::string>{"mixed.csv", "stdin.csv"}));
  EXPECT_EQ(ReadFile(dir / "out/stdin.csv"), kMixedCsv);
  // Where the copy cannot be made, and a second -, are named.
  Result noTemp = Shell("cat " + db + " | TMPDIR=" + dir / "none" + " $QADB export -");
  EXPECT_EQ(noTemp.status, 1);
  EXPECT_EQ(noTemp.err,
            "qadb: -: cannot make a temporary copy in " + dir / "none" + ": No such file or directory\n");
  Result twice = Shell("$QADB export - - -o " + dir / "out" + " < " + db);
  // 2 is the status for a command line that is refused; a run that fails at its work, as just
  // above, gives 1.
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.err, "qadb: standard input (-) can be read only once\n");
}

TEST_F(Habits, NamesInAnyLetterCase) {
  struct Case {
    std::vector<std::string> options;
    std::string output;      // under dir
    std::string startsWith;  // of the output
  } cases[] = {
      {{"--format", "CSV"}, "a.out", "Name,Count"},
      {{"--format", "Tsv"}, "b.out", "Name\tCount"},
      {{}, "C.TSV", "Name\tCount"},
      {{}, "d.JsonL", "{\"Name\""},
      {{}, "e.XLSX", "PK"},
      {{"--format", "csv"}, "f.txt", "Name,Count"},  // with --format any name goes
      {{}, "g", "Name,Count"},
      {{"--encoding", "CP437"}, "h.csv", "Name,Count"},
      {{"--encoding", "UTF-8"}, "i.csv", "Name,Count"},
      {{"--encoding", "utf8", "--format", "SQLite"}, "j.db", "SQLite format 3"},
      {{"--format", "SQL", "--dialect", "PostgreSQL"},
       "k.sql",
       "\\set ON_ERROR_STOP on\nSET client_encoding"},
      {{"--values", "Display", "--format", "tsv", "--no-header"}, "l.tsv", "Zo\xC3\xAB\t1,234.50"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"export", db, "-o", dir / c.output};
    // With no options nothing is inserted, so the extension alone picks the format: C.TSV gives
    // tabs, and g, which has no extension, gives CSV.
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(c.output);
    Result run = Qadb(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // rfind from position 0 can match only at the start, so this is a prefix test. For binary
    // formats the prefix is the file signature: PK for the zip container of a workbook, SQLite
    // format 3 for a database.
    EXPECT_EQ(ReadFile(dir / c.output).rfind(c.startsWith, 0), 0u);
  }
  // utf8 passes the bytes as stored, as raw does.
  EXPECT_EQ(ReadFile(dir / "i.csv"), Qadb({"export", db, "--encoding", "raw"}).out);
  Result refused = Qadb({"export", db, "--format", "JSONL", "--encoding", "Utf8"});
  EXPECT_EQ(refused.status, 2);
  // The message repeats the encoding as it was typed, Utf8, but gives the format by its own
  // lower-case name although JSONL was typed.
  EXPECT_EQ(
      refused.err,
      "qadb: --encoding Utf8 (the bytes unchanged, as raw) cannot be used with jsonl, which must be UTF-8; "
      "name the database's code page instead\n");
}

TEST_F(Habits, DatabasesOfTheSameNameInSeveralFoldersEachGetAnOutput) {
  for (const char *folder : {"2019", "2020", "2021", "out"})
    ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
  MakeDatabase(MixedDatabase(), dir / "2019/db.qadb");
  MakeDatabase(MixedDatabase(), dir / "2020/db.qadb");
  WriteFile(dir / "2021/db.qadb", "not a database");
  MakeDatabase(MixedDatabase(), dir / "db-2.qadb");  // its own name is kept for it
  // Names are settled over the whole list: 2019 gets db, 2020 skips db-2 because the last database
  // owns it and gets db-3, and 2021 gets db-4.
  Result run = Qadb({"export", dir / "2019/db.qadb", dir / "2020/db.qadb", dir / "2021/db.qadb",
                     dir / "db-2.qadb", "-o", dir / "out", "-j", "2", "--values", "display"});
  EXPECT_EQ(run.status, 1);
  // The text is compared whole, so the order is fixed even with two jobs: the renaming notes in
  // argument order, then the failure of the unreadable database.
  EXPECT_EQ(run.err, "qadb: " + dir / "2020/db.qadb" + ": written as " + dir / "out/db-3.csv" +
                         " (an earlier database is also named db)\n"
                         "qadb: " +
                         dir / "2021/db.qadb" + ": written as " + dir / "out/db-4.csv" +
                         " (an earlier database is also named db)\n"
                         "qadb: " +
                         dir / "2021/db.qadb" + ": not a Q&A database (the filter cannot read it)\n");
  // There is no db-4.csv: the unreadable database was given a name but leaves no file, and the
  // others are still written.
  EXPECT_EQ(Listing(dir / "out"), (std::vector<std::string>{"db-2.csv", "db-3.csv", "db.csv"}));
  EXPECT_EQ(ReadFile(dir / "out/db-3.csv"), kMixedCsv);
}

TEST_F(Habits, HelpCommandsAndCounts) {
  Result help = Qadb({"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, Qadb({"--help"}).out);
  EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
  for (const char *command : {"export", "schema", "info", "make", "help"}) {
    Result one = Qadb({"help", command});
    EXPECT_EQ(one.status, 0) << command;
    // Only the first 20 characters of the two help texts are compared; the usage line is checked
    // separately below.
    EXPECT_EQ(one.out.rfind(Qadb({command, "--help"}).out.substr(0, 20), 0), 0u) << one.out;
    EXPECT_NE(one.out.find(std::string("Usage: qadb ") + command), std::string::npos) << one.out;
  }
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"list"}, "qadb: unknown command 'list' (qadb help lists the commands)\n"},
      {{"help", "list"}, "qadb: unknown command 'list' (qadb help lists the commands)\n"},
      {{}, "qadb: a command is required: export, schema, info, make, sql or help (qadb help shows them)\n"},
      {{"export", db, "--limit", "-1"}, "qadb: --limit: -1 is not a count (a whole number, 0 or more)\n"},
      {{"export", db, "-j", "-3"}, "qadb: --jobs: -3 is not a count (a whole number, 0 or more)\n"},
      {{"export", db, "-j", "two"}, "qadb: --jobs: two is not a count (a whole number, 0 or more)\n"},
      {{"export", db, "--bogus"}, "qadb: The following argument was not expected: --bogus\n"},
  };
  for (const Case &c : refused) {
    Result run = Qadb(c.args);
    EXPECT_EQ(run.status, 2);
    // Only the start of standard error is compared, so more text may follow the message. An output
    // shorter than expected simply fails to match, as substr stops at the end of the string.
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
  }
  EXPECT_EQ(Qadb({"export", db, "-j", "0", "--values", "display"}).out, kMixedCsv);  // 0: one job per core
}

TEST_F(Habits, InfoAndSchemaTakeSeveralDatabases) {
  std::string other = dir / "other.qadb";
  MakeDatabase(MixedDatabase(), other);
  WriteFile(dir / "junk.qadb", std::string(5000, 'j'));
  // The junk file stands in the middle to show that a failure does not stop the databases after
  // it, though the run as a whole still ends with 1.
  Result info = Qadb({"info", db, dir / "junk.qadb", other});
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(info.err, "qadb: " + dir / "junk.qadb" + ": not a Q&A database (the filter cannot read it)\n");
  EXPECT_EQ(info.out.find("database:  " + db), 0u);
  // The second report follows the first after one blank line, so the junk file adds nothing to
  // standard output between them.
  EXPECT_NE(info.out.find("whole:     yes\n\ndatabase:  " + other), std::string::npos) << info.out;

  Result table = Qadb({"schema", db, other});
  EXPECT_EQ(table.status, 0);
  // One database is listed without a heading; several each get their path as a heading, with a
  // blank line between. Both files come from the same plan, so this one text serves for both.
  std::string one = Qadb({"schema", db}).out;
  EXPECT_EQ(table.out, db + ":\n" + one + "\n" + other + ":\n" + one);
  Result json = Qadb({"schema", db, other, "--json"});
  // Python parses the output, so it must be one valid JSON array, not one document per database.
  // Index 5 is the field called name, whose column shows the renamed duplicate.
  Result parsed = Program(
      {kPython, "-c",
       "import json,sys\n"
       "for d in json.load(sys.stdin): print(d['database'], len(d['fields']), d['fields'][5]['column'])"},
      json.out);
  EXPECT_EQ(parsed.out, db + " 7 name_2\n" + other + " 7 name_2\n") << json.out;
}

}  // namespace
}  // namespace qadb::cli::testing

namespace qadb::cli::testing {
namespace {

// --names snake: a table and columns that sqlite3 and PostgreSQL take unquoted.
TEST(Names, SnakeCaseForQueriesWithoutQuotes) {
  ScratchDir dir;
  // The space and the hyphen are the point: unquoted in SQL, Unit-Price would be read as a
  // subtraction.
  WriteFile(dir / "in.csv", "First Name,Unit-Price\nAda,1.5\n");
  std::string db = dir / "Price List.qadb";
  ASSERT_EQ(Qadb({"make", dir / "in.csv", "--types", "text,money", "-o", db}).status, 0);
  Result run = Qadb({"export", db, "-o", dir / "out.sqlite", "--names", "SNAKE"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The table takes its name from the database file, Price List becoming price_list. No shell is
  // involved, so the space in the path needs no quoting.
  Result query = Program({"sqlite3", dir / "out.sqlite", "SELECT first_name, unit_price FROM price_list"});
  EXPECT_EQ(query.out, "Ada|1.5\n") << query.err;
  // lower changes only the case; the space and the hyphen stay, unlike with snake.
  Result json = Qadb({"export", db, "--format", "jsonl", "--names", "lower"});
  EXPECT_EQ(json.out, "{\"first name\":\"Ada\",\"unit-price\":1.5}\n");
  // No format is named and nothing is written to a file, so this is CSV, for which --names is
  // refused.
  Result csv = Qadb({"export", db, "--names", "snake"});
  EXPECT_EQ(csv.status, 2);
  EXPECT_EQ(csv.err, "qadb: --names is for sql, sqlite, jsonl and json, whose names queries use\n");
}

}  // namespace
}  // namespace qadb::cli::testing
