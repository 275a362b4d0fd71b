// qadb schema, info and make, and the help every command gives.
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "cli_test_support.h"
#include "host/writers/terminal_text.h"

namespace qadb::cli::testing {
namespace {

class Commands : public ::testing::Test {
 protected:
  void SetUp() override { MakeDatabase(MixedDatabase(), db); }
  ScratchDir dir;
  std::string db = dir / "mixed.qadb";
};

TEST_F(Commands, SchemaListsTheFields) {
  Result run = Qadb({"schema", db});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "position  name   column   type                display                                alignment\n"
            "1         Name   Name     text                                                       1\n"
            "2         Count  Count    number(2, grouped)  decimal point                          2\n"
            "3         Price  Price    money               '$' before, 2 decimals, decimal point  2\n"
            "4         Born   Born     date                MM/DD/YYYY                             1\n"
            "5         At     At       time                24-hour (13:45)                        1\n"
            "6         name   name_2   text3                                                      1\n"
            "7                field_7  text                                                       1\n");
}

// Names of other letters than ASCII line up by their characters, not their bytes.
TEST_F(Commands, SchemaColumnsLineUpWithNonAsciiNames) {
  builder::DatabasePlan desc;
  desc.fields = {builder::FieldPlan::Text("Zo\x89"), builder::FieldPlan::Text("\x8E\x8F\x90\x91"),
                 builder::FieldPlan::Text("ab")};  // Zoë, ÄÅÉæ in code page 437
  desc.records = {{{"x", "y", "z"}}};
  std::string accented = dir / "accented.qadb";
  MakeDatabase(desc, accented);
  Result run = Qadb({"schema", accented});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      run.out,
      "position  name  column  type  display  alignment\n"
      "1         Zo\xC3\xAB   Zo\xC3\xAB     text           1\n"
      "2         \xC3\x84\xC3\x85\xC3\x89\xC3\xA6  \xC3\x84\xC3\x85\xC3\x89\xC3\xA6    text           1\n"
      "3         ab    ab      text           1\n");
}

// schema --sql prints the CREATE TABLE the export writes, for a column of values kept as text too
// (a text column in every dialect, SQLite's included).
TEST_F(Commands, SchemaSqlIsTheExportsCreateTable) {
  builder::DatabasePlan desc;
  desc.fields = {builder::FieldPlan::Number("n", 2, false), builder::FieldPlan::Number("m", 0, false)};
  desc.records = {{{"1.5", "1"}}, {{"1e5", "2"}}};
  std::string odd = dir / "odd.qadb";
  MakeDatabase(desc, odd);
  for (const char *dialect : {"sqlite", "postgresql", "mysql"}) {
    SCOPED_TRACE(dialect);
    Result schema = Qadb({"schema", odd, "--sql", dialect});
    Result exported = Qadb({"export", odd, "--format", "sql", "--dialect", dialect});
    ASSERT_EQ(schema.status, 0) << schema.err;
    size_t create = exported.out.find("CREATE TABLE");
    ASSERT_NE(create, std::string::npos) << exported.out;
    EXPECT_EQ(exported.out.substr(create, schema.out.size()), schema.out);
    EXPECT_EQ(schema.out.find("NUMERIC"), std::string::npos) << schema.out;  // n is text, m a number
  }
}

// A name holding terminal controls (ESC sequences, a C1 CSI, DEL) is shown escaped, in the table
// and in messages, never sent to the terminal as it is.
TEST_F(Commands, ControlCharactersInNamesAreShownEscaped) {
  builder::DatabasePlan desc;
  desc.fields = {builder::FieldPlan::Text("\x1B]0;owned\x07\x1B[2J"), builder::FieldPlan::Text("a\x9B"
                                                                                               "1m\x7F")};
  desc.records = {{{"x", "y"}}};
  std::string hostile = dir / "hostile.qadb";
  MakeDatabase(desc, hostile);
  Result run = Qadb({"schema", hostile, "--encoding", "latin1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find('\x1B'), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("\xC2\x9B"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\\x1B]0;owned\\x07\\x1B[2J"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("a\\u009B1m\\x7F"), std::string::npos) << run.out;
  Result missing = Qadb({"info", dir / "no\x1B[2Jsuch.qadb"});
  EXPECT_EQ(missing.err, "qadb: " + dir / "no\\x1B[2Jsuch.qadb" + ": no such file\n");
}

// The same name read with every encoding, raw included (where 0x9B is a byte on its own, which a
// terminal in an 8-bit mode takes for CSI): escaped in the schema and in the export's warnings.
TEST_F(Commands, ControlsInNamesAreEscapedWhateverTheEncoding) {
  builder::DatabasePlan desc;
  desc.fields = {
      builder::FieldPlan::Number("n\x9B"
                                 "2J\x85",
                                 0, false)};
  desc.records = {{{"abc"}}};
  std::string hostile = dir / "c1.qadb";
  MakeDatabase(desc, hostile);
  for (const char *encoding : {"cp437", "cp850", "cp1252", "latin1", "raw", "utf8"}) {
    SCOPED_TRACE(encoding);
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"schema", hostile, "--encoding", encoding},
          std::vector<std::string>{"export", hostile, "--encoding", encoding, "--format", "csv", "-o",
                                   "-"}}) {
      Result run = Qadb(args);
      ASSERT_EQ(run.status, 0) << run.err;
      std::string shown = args[0] == "schema" ? run.out : run.err;
      for (std::string control : {"\x9B", "\x85", "\xC2\x9B", "\xC2\x85", "\x1B"}) {
        EXPECT_EQ(shown.find(control), std::string::npos) << shown;
      }
      if (args[0] == "export") {
        EXPECT_NE(run.err.find("kept as text"), std::string::npos) << run.err;
      }
    }
  }
  std::string shown;
  host::AppendShownOnTerminal("\x9B[2J \xC2\x9B \xE2\x9B x \xC3\xA9 \xE2\x82\xAC \xFF", false, shown);
  EXPECT_EQ(shown, "\\x9B[2J \\u009B \xE2\\x9B x \xC3\xA9 \xE2\x82\xAC \xFF");
}

// Cells printed to a terminal have their controls escaped too (line breaks and tabs kept); to a
// file or a pipe they go as they are.
TEST_F(Commands, CellsShownOnATerminalHaveTheirControlsEscaped) {
  builder::DatabasePlan desc;
  desc.fields = {builder::FieldPlan::Text("Name")};
  desc.records = {{{"\x1B[2Jgone"}}};
  std::string hostile = dir / "cells.qadb";
  MakeDatabase(desc, hostile);
  Result piped = Qadb({"export", hostile, "--no-header"});
  EXPECT_EQ(piped.out, "\x1B[2Jgone\n");
  Result onTerminal =
      Program({"script", "-qec", std::string(QADB_PATH) + " export --no-header " + hostile, "/dev/null"});
  EXPECT_EQ(onTerminal.status, 0) << onTerminal.err;
  EXPECT_EQ(onTerminal.out, "\\x1B[2Jgone\r\n");  // the terminal turns LF into CR LF
}

TEST_F(Commands, SchemaAsJson) {
  Result run = Qadb({"schema", db, "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  Result parsed =
      Program({kPython, "-c",
               "import json,sys\n"
               "for f in json.load(sys.stdin): print(f['position'], repr(f['name']), f['column'], f['type'],"
               " repr(f['display']), f['alignment'])"},
              run.out);
  EXPECT_EQ(parsed.out,
            "1 'Name' Name text '' 1\n"
            "2 'Count' Count number(2, grouped) 'decimal point' 2\n"
            "3 'Price' Price money \"'$' before, 2 decimals, decimal point\" 2\n"
            "4 'Born' Born date 'MM/DD/YYYY' 1\n"
            "5 'At' At time '24-hour (13:45)' 1\n"
            "6 'name' name_2 text3 '' 1\n"
            "7 '' field_7 text '' 1\n")
      << parsed.err;
}

TEST_F(Commands, InfoNamesTheFilterAndCounts) {
  Result run = Qadb({"info", db});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("format:    Q&A Database (filter identifier 122, flags 0x10100)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("fields:    7\nrecords:   2\n"), std::string::npos) << run.out;
}

TEST_F(Commands, MakeWritesWhatExportReadsBack) {
  WriteFile(dir / "in.csv",
            "Name,Amount,When,Note\n"
            "Zo\xC3\xAB,1234.5,1994/03/07,\"with, comma\"\n"
            "Bob,,,\n");
  std::string made = dir / "made.qadb";
  for (const char *layout : {"older", "newer"}) {
    SCOPED_TRACE(layout);
    Result make = Qadb({"make", dir / "in.csv", "--types", "text,number:2,date,text3", "--layout", layout,
                        "--decimal-comma", "-o", made, "--force"});
    ASSERT_EQ(make.status, 0) << make.err;
    Result run = Qadb({"export", made, "--values", "display"});
    EXPECT_EQ(run.out,
              "Name,Amount,When,Note\n"
              "Zo\xC3\xAB,\"1234,50\",03/07/1994,\"with, comma\"\n"
              "Bob,,,\"\"\n");
  }
}

TEST_F(Commands, MakeRefusesWhatItCannotWrite) {
  WriteFile(dir / "in.csv", "a,b\n1,2\n");
  WriteFile(dir / "wide.csv", "a,b\n1,2,3\n");
  WriteFile(dir / "short.csv", "a,b\n1,2\n3\n");
  WriteFile(dir / "blank.csv", "a,b\n1,2\n\n3,4\n");
  WriteFile(dir / "oslo.csv", "a\n\xC3\x98sterbro\n");  // Ø has no byte in code page 437
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"make", dir / "in.csv", "--types", "text", "-o", dir / "x.qadb"},
       "--types: 1 field types for the 2 columns of " + dir / "in.csv"},
      {{"make", dir / "in.csv", "--types", "text,colour", "-o", dir / "x.qadb"},
       "--types: field 2: unknown field type 'colour' (text, text3, number, money, date or time)"},
      {{"make", dir / "wide.csv", "--types", "text,text", "-o", dir / "x.qadb"},
       dir / "wide.csv" + ": line 2: 3 values for 2 fields"},
      {{"make", dir / "short.csv", "--types", "text,text", "-o", dir / "x.qadb"},
       dir / "short.csv" + ": line 3: 1 values for 2 fields (--pad fills a short row with empty values)"},
      {{"make", dir / "blank.csv", "--types", "text,text", "-o", dir / "x.qadb"},
       dir / "blank.csv" +
           ": line 3: a blank line, not a record of 2 fields (--pad stores it as an empty record)"},
      {{"make", dir / "oslo.csv", "--types", "text", "-o", dir / "x.qadb"},
       dir / "oslo.csv" + ": line 2, column 1 (a): '\xC3\x98' is not in cp437"},
      {{"make", dir / "none.csv", "--types", "text", "-o", dir / "x.qadb"},
       dir / "none.csv" + ": no such file"},
      {{"make", dir / "in.csv", "--types", "text,text", "-o", db},
       db + ": already exists (use --force to replace it)"},
  };
  for (const Case &c : cases) {
    Result run = Qadb(c.args);
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err, "qadb: " + c.message + "\n");
  }
  EXPECT_FALSE(Exists(dir / "x.qadb"));
}

// --pad fills a short row and a blank line with empty values; a database of one field takes a
// blank line as its one value, empty, without it.
TEST_F(Commands, MakePadsShortRowsWhenAsked) {
  WriteFile(dir / "short.csv", "a,b,c\n1,2,3\n4\n\n5,6\n");
  WriteFile(dir / "one.csv", "a\nx\n\ny\n");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"make", dir / "short.csv", "--types", "text,text,text", "--pad", "-o", dir / "short.qadb"},
       "a,b,c\n1,2,3\n4,\"\",\"\"\n\"\",\"\",\"\"\n5,6,\"\"\n"},
      {{"make", dir / "one.csv", "--types", "text", "-o", dir / "one.qadb"}, "a\nx\n\"\"\ny\n"},
  };
  for (const auto &[args, csv] : cases) {
    Result make = Qadb(args);
    ASSERT_EQ(make.status, 0) << make.err;
    Result run = Qadb({"export", args.back(), "--values", "display"});
    EXPECT_EQ(run.out, csv);
  }
}

// Records are written as they are read, so a row that fails comes after a partly written output,
// which must not survive the failure.
TEST_F(Commands, MakeThatFailsPartWayLeavesNothingBehind) {
  const std::string good = "a\nx\ny\nz\n";
  WriteFile(dir / "long.csv", good + std::string(40000, 'w') + "\nlast\n");
  WriteFile(dir / "open.csv", good + "\"never closed\n");
  const std::vector<std::string> before = Listing(dir.path());
  const std::pair<const char *, std::string> cases[] = {
      {"long.csv", dir / "long.csv" + ": line 5: record 3 needs a block of 40016 bytes; at most 32767 fit"},
      {"open.csv", dir / "open.csv" + ": line 5: a quoted field is never closed"},
  };
  for (const auto &[csv, message] : cases) {
    Result run = Qadb({"make", dir / csv, "--types", "text", "-o", dir / "x.qadb"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qadb: " + message + "\n");
    EXPECT_EQ(Listing(dir.path()), before);
  }
}

// Values the reader would give back as something else are refused with the CSV line and column
// (as an editor counts lines, a quoted line break included), unless asked to store them anyway.
TEST_F(Commands, MakeRefusesValuesTheReaderCannotGiveBack) {
  const std::string csv = dir / "in.csv";
  struct Case {
    std::string text;
    std::string types;
    std::vector<std::string> options;
    std::string message;   // "" when it is stored
    std::string exported;  // with --values display, after the header line
  } cases[] = {
      {"a,b\n\"two\nlines\",07/03/1994\n",
       "text,date",
       {},
       "line 2, column 2 (b): '07/03/1994' is not a date: year/month/day (or year-month-day), the year in "
       "four digits first, a day the month has (--as-given stores it as it is)",
       ""},
      // What the export would not take as a date or a time is refused too: the same check.
      {"a,b\nx,1999/02/30\n",
       "text,date",
       {},
       "line 2, column 2 (b): '1999/02/30' is not a date: year/month/day (or year-month-day), the year in "
       "four digits first, a day the month has (--as-given stores it as it is)",
       ""},
      {"a,b\nx,94/3/7\n",
       "text,date",
       {},
       "line 2, column 2 (b): '94/3/7' is not a date: year/month/day (or year-month-day), the year in "
       "four digits first, a day the month has (--as-given stores it as it is)",
       ""},
      {"a,t\nx,24:30\n",
       "text,time",
       {},
       "line 2, column 2 (t): '24:30' is not a time: hour:minutes, the hour 0 to 23 (or 24:00) (--as-given "
       "stores it as it is)",
       ""},
      {"a,b\nx,07/03/1994\n", "text,date", {"--as-given"}, "", "x,03/199/07\n"},
      {"a,n\nx,1\ny,abc\n",
       "text,number:2",
       {},
       "line 3, column 2 (n): 'abc' is not a number: digits, with an optional '-' and '.' (--as-given stores "
       "it as it "
       "is)",
       ""},
      {"a,t\nx,25:00\n",
       "text,time",
       {},
       "line 2, column 2 (t): '25:00' is not a time: hour:minutes, the hour 0 to "
       "23 (or 24:00) (--as-given stores it as it is)",
       ""},
      {"a,n,d,t\nx,-12.5,1994-03-07,13:45\n", "text,money,date,time", {}, "", "x,-12.5,03/07/1994,13:45\n"},
      {"a\n100\xC2\xA0"
       "000\n",
       "text",
       {},
       "line 2, column 1 (a): '\xC2\xA0' is byte 0xFF in cp437, which the reader shows as two spaces "
       "(--replace-ff "
       "stores ' ' instead)",
       ""},
      {"a\n100\xC2\xA0"
       "000\n",
       "text",
       {"--replace-ff"},
       "",
       "100 000\n"},
      {"a\nna\xC3\xAFve \xC3\xBF\n",
       "text",
       {"--encoding", "latin1", "--replace-ff"},
       "",
       "na\xC3\xAFve y\n"},
      {"\xEF\xBB\xBFName\nx\n", "text", {}, "", "x\n"},
      // The reader ends a value at a NUL byte (but a text field's) and gives back at most 251
      // bytes of a text3 value.
      {std::string("a,b\nx,\"a\0b\"\n", 12),
       "text,text3",
       {},
       "line 2, column 2 (b): the value holds a NUL byte, where the reader ends it (--as-given stores it "
       "anyway)",
       ""},
      {std::string("a,b\nx,\"a\0b\"\n", 12), "text,text", {}, "", std::string("x,a\0b\n", 6)},
      {"t\n" + std::string(252, 'x') + "\n",
       "text3",
       {},
       "line 2, column 1 (t): the value is 252 bytes, and the reader gives back at most 251 of a text3 value "
       "(--as-given stores it anyway)",
       ""},
      {"t\n" + std::string(251, 'x') + "\n", "text3", {}, "", std::string(251, 'x') + "\n"},
      {"t\n" + std::string(300, 'x') + "\n", "text", {}, "", std::string(300, 'x') + "\n"},
      // Field names and no records: a database without a record block is one no reader opens.
      {"a,b\n",
       "text,text",
       {},
       "no records after the field names; a database needs at least one",
       ""},  // a byte-order mark is no part of the first name
      {std::string(40, 'n') + "\nx\n",
       "text",
       {},
       "line 1: field name '" + std::string(40, 'n') + "' is 40 bytes; the reader gives back at most 39",
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile(csv, c.text);
    std::string made = dir / "made.qadb";
    std::vector<std::string> args = {"make", csv, "--types", c.types, "-o", made, "--force"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Result make = Qadb(args);
    if (!c.message.empty()) {
      EXPECT_EQ(make.status, 1);
      EXPECT_EQ(make.err, "qadb: " + csv + ": " + c.message + "\n");
      EXPECT_FALSE(Exists(made));
      continue;
    }
    ASSERT_EQ(make.status, 0) << make.err;
    std::vector<std::string> exportArgs = {"export", made, "--values", "display", "--no-header"};
    for (size_t i = 0; i + 1 < c.options.size(); ++i) {
      if (c.options[i] == "--encoding") {
        exportArgs.push_back("--encoding");
        exportArgs.push_back(c.options[i + 1]);
      }
    }
    EXPECT_EQ(Qadb(exportArgs).out, c.exported);
    unlink(made.c_str());
  }
  // With --as-given they are stored, and the warning says where the first is.
  WriteFile(csv, std::string("a,t\nx\0y,", 8) + std::string(260, 'z') + "\n");
  Result cut = Qadb({"make", csv, "--types", "text3,text3", "-o", dir / "cut.qadb", "--as-given"});
  EXPECT_EQ(cut.status, 0);
  EXPECT_EQ(
      cut.err,
      "qadb: warning: 2 values the reader gives back short (at a NUL byte, or text3 after 251 bytes), the "
      "first at " +
          csv + ": line 2, column 1 (a)\n");
  WriteFile(csv,
            "a\n1\xC2\xA0"
            "2\xC2\xA0"
            "3\n");
  Result warned = Qadb({"make", csv, "--types", "text", "-o", dir / "w.qadb", "--replace-ff"});
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.err,
            "qadb: warning: 2 bytes 0xFF replaced by ' ', the first at " + csv + ": line 2, column 1 (a)\n");
}

// A field from 201 on is read with the definition of the field 200 before it: one of another type
// is refused, or with --as-given written with a warning.
TEST_F(Commands, MakeRefusesFieldsPast200OfAnotherTypeThanTheGroupGivesThem) {
  // Fields 1 and 2 a date and a time, 201 and 202 the same or text; the others text.
  auto list = [](const std::string &first, const std::string &second, const std::string &rest) {
    std::string joined;
    for (int i = 0; i < 203; ++i)
      joined += (i > 0 ? "," : "") + (i % 200 == 0 ? first : i % 200 == 1 ? second : rest);
    return joined;
  };
  std::string names;
  for (int i = 0; i < 203; ++i) names += (i > 0 ? ",f" : "f") + std::to_string(i + 1);
  const std::string csv = dir / "wide.csv";
  WriteFile(csv, names + "\n" + list("1994/03/07", "13:45", "x") + "\n");
  std::string differing = "date,time," + list("text", "text", "text").substr(10);
  Result refused = Qadb({"make", csv, "--types", differing, "-o", dir / "no.qadb"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(
      refused.err,
      "qadb: --types: field 201 is text, but a field from 201 on is read as the field 200 before it, field "
      "1: date (--as-given writes it anyway)\n");
  EXPECT_FALSE(Exists(dir / "no.qadb"));
  Result warned = Qadb({"make", csv, "--types", differing, "-o", dir / "warned.qadb", "--as-given"});
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(
      warned.err,
      "qadb: warning: --types: field 201 is text, but a field from 201 on is read as the field 200 before "
      "it, field 1: date\n"
      "qadb: warning: --types: field 202 is text, but a field from 201 on is read as the field 200 before "
      "it, field 2: time\n");
  // Of the first group's types, they read back as they were written.
  Result made = Qadb({"make", csv, "--types", list("date", "time", "text"), "-o", dir / "same.qadb"});
  ASSERT_EQ(made.status, 0) << made.err;
  Result exported = Qadb({"export", dir / "same.qadb", "--no-header", "--format", "csv"});
  EXPECT_EQ(exported.out, list("1994-03-07", "13:45", "x") + "\n");
}

TEST(Help, MakeHelpGivesTheTypesTheirValuesAndTheFormatCodes) {
  Result run = Qadb({"make", "--help"});
  for (const char *part : {"number[:D|:stored][:grouped]", "1994/03/07 or 1994-03-07", "13:45",
                           "19 1994-03-07", "--time-format codes", "at most 39 bytes"}) {
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
  }
}

TEST(Help, EveryCommandHasHelpAndTheToolAVersion) {
  for (const char *command : {"export", "schema", "info", "make"}) {
    Result run = Qadb({command, "--help"});
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_NE(run.out.find("Usage"), std::string::npos) << command;
  }
  Result version = Qadb({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("qadb ", 0), 0u);
  Result nothing = Qadb({});
  EXPECT_EQ(nothing.status, 2);
}

}  // namespace
}  // namespace qadb::cli::testing
