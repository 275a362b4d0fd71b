// qadb export, end to end: builder-made databases in every format, read back where the format
// has a reader of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sqlite3.h>

#include "cli_fixture.h"
#include "cli_test_support.h"
#include "tests/support/skipping_record.h"

namespace qadb::cli::testing {
namespace {

using qadb::testing::SkippingRecord;

// Runs qadb export on small databases made for each test and compares the result with exact bytes,
// or reads it back with the SQLite library, the sqlite3 shell, Python's json or openpyxl. Most
// tests on the mixed database ask for display values, such as 1,234.50 and 03/07/1994, because the
// expected text is written that way; without that option the output holds stored values, such as
// 42 and 1994-03-07. Later suites make their own scratch folders and cover skipped fields,
// parallel reading, CSV dialects, several databases in one file, JSON arrays and the choice of
// columns and rows.
class Export : public ::testing::Test {
 protected:
  void SetUp() override { MakeDatabase(MixedDatabase(), db); }
  ScratchDir dir;
  // The name matters: its stem, mixed, is the table name and the sheet title expected below.
  std::string db = dir / "mixed.qadb";
};

// With neither a format nor an output file named, the result is CSV on standard output.
TEST_F(Export, CsvToStdout) {
  Result run = Qadb({"export", db, "--values", "display"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kMixedCsv);
  EXPECT_EQ(run.err, "");
}

TEST_F(Export, CsvVariants) {
  // The expected texts are cut from the full CSV where possible. For one record the cut is at the
  // second record's start, an empty quoted text followed by nulls, and not at a line end, because
  // the first record holds a line break inside quotes. The raw row keeps byte 0x89, which the
  // default encoding turns into an e with diaeresis.
  struct Case {
    std::vector<std::string> options;
    std::string expected;
  } cases[] = {
      {{"--no-header"}, std::string(kMixedCsv).substr(std::string(kMixedCsv).find('\n') + 1)},
      {{"--limit", "1", "-q"}, std::string(kMixedCsv).substr(0, std::string(kMixedCsv).find("\"\",,,"))},
      {{"--limit", "0"}, "Name,Count,Price,Born,At,name_2,field_7\n"},
      {{"--encoding", "raw"},
       "Name,Count,Price,Born,At,name_2,field_7\n"
       "Zo\x89,\"1,234.50\",$12.50,03/07/1994,13:45,\"a,\"\"b\"\"\nc\",u\n"
       "\"\",,,,,plain,\"\"\n"},
      {{"--buffer-kib", "1"}, kMixedCsv},
      {{"--encoding", "cp1252"},  // 0x89 is the per mille sign there
       [] {
         std::string csv = kMixedCsv;
         // Swaps the two UTF-8 bytes of the accented letter for the three of the per mille sign;
         // the rest of the CSV is the same in both encodings.
         return csv.replace(csv.find("\xC3\xAB"), 2, "\xE2\x80\xB0");
       }()},
  };
  for (const Case &c : cases) {
    // The format is given explicitly here; each row's options follow it.
    std::vector<std::string> args = {"export", db, "--values", "display", "--format", "csv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Result run = Qadb(args);
    SCOPED_TRACE(c.options[0]);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.expected);
  }
}

TEST_F(Export, TsvFromTheExtension) {
  Result run = Qadb({"export", db, "--values", "display", "-o", dir / "out.tsv"});
  ASSERT_EQ(run.status, 0) << run.err;
  // TSV has no quoting: the line break inside the text becomes a backslash and an n, and the
  // double quotes stay as they are. An empty text and a null look alike, so the second row is five
  // tabs, plain, and one more tab.
  EXPECT_EQ(ReadFile(dir / "out.tsv"),
            "Name\tCount\tPrice\tBorn\tAt\tname_2\tfield_7\n"
            "Zo\xC3\xAB\t1,234.50\t$12.50\t03/07/1994\t13:45\ta,\"b\"\\nc\tu\n"
            "\t\t\t\t\tplain\t\n");
}

TEST_F(Export, JsonLinesParseBack) {
  Result run = Qadb({"export", db, "--values", "display", "--format", "jsonl"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The keys are the column names and not the field names, so the second name is name_2 and the
  // field without a name is field_7. Display values make Count a string here; a stored one would
  // be a bare number.
  EXPECT_EQ(run.out,
            "{\"Name\":\"Zo\xC3\xAB\",\"Count\":\"1,234.50\",\"Price\":\"$12.50\",\"Born\":\"03/07/1994\","
            "\"At\":\"13:45\",\"name_2\":\"a,\\\"b\\\"\\nc\",\"field_7\":\"u\"}\n"
            "{\"Name\":\"\",\"Count\":null,\"Price\":null,\"Born\":null,\"At\":null,\"name_2\":\"plain\","
            "\"field_7\":\"\"}\n");
  // Python's own parser agrees: one object per line, null kept apart from "".
  Result parsed =
      Program({kPython, "-c",
               "import json,sys\n"
               "rows=[json.loads(l) for l in sys.stdin]\n"
               "print(len(rows), repr(rows[0]['name_2']), rows[1]['Count'], repr(rows[1]['Name']))"},
              run.out);
  // Python's repr prints the line break as a backslash and an n, hence the doubled backslash in
  // the expected text.
  EXPECT_EQ(parsed.out, "2 'a,\"b\"\\nc' None ''\n") << parsed.err;
}

// Returns each row of a query as text, with the marker <null> for an SQL NULL so that it differs
// from an empty text. The test data must therefore not hold that marker as a value. The file is
// opened read-only, so a missing one fails and is not created.
std::vector<std::vector<std::string>> Query(const std::string &path, const std::string &sql) {
  sqlite3 *sq = nullptr;
  std::vector<std::vector<std::string>> rows;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &sq, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt *statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(sq, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(sq);
  // A query that fails to prepare leaves the statement null. The check above does not end the
  // function, so the loop has to guard against that itself and no rows are returned.
  while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const unsigned char *text = sqlite3_column_text(statement, i);
      // SQLite gives a null pointer for an SQL NULL, and a string must not be built from that.
      row.push_back(sqlite3_column_type(statement, i) == SQLITE_NULL ? "<null>"
                                                                     : reinterpret_cast<const char *>(text));
    }
    rows.push_back(row);
  }
  // The statement has to go before the connection, since sqlite3_close refuses to close one with
  // statements still open. Finalizing a null statement does nothing.
  sqlite3_finalize(statement);
  sqlite3_close(sq);
  return rows;
}

using Table = std::vector<std::vector<std::string>>;

TEST_F(Export, SqliteReadsBack) {
  Result run = Qadb({"export", db, "--values", "display", "-o", dir / "out.sqlite"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string out = dir / "out.sqlite";
  // Unlike TSV, a table keeps the two kinds of empty cell apart: the second row has an empty Name
  // and a null Count.
  EXPECT_EQ(Query(out, "SELECT * FROM mixed"),
            (Table{{"Zo\xC3\xAB", "1,234.50", "$12.50", "03/07/1994", "13:45", "a,\"b\"\nc", "u"},
                   {"", "<null>", "<null>", "<null>", "<null>", "plain", ""}}));
  // The second table describes the columns and keeps both names. Name and name differ only in
  // case, which SQLite does not tell apart in column names, so the later one became name_2 while
  // its field name is unchanged.
  EXPECT_EQ(Query(out,
                  "SELECT position, column_name, field_name, type, display, alignment FROM qadb_fields"
                  " WHERE table_name = 'mixed' ORDER BY position"),
            (Table{{"1", "Name", "Name", "text", "", "1"},
                   {"2", "Count", "Count", "number(2, grouped)", "decimal point", "2"},
                   {"3", "Price", "Price", "money", "'$' before, 2 decimals, decimal point", "2"},
                   {"4", "Born", "Born", "date", "MM/DD/YYYY", "1"},
                   {"5", "At", "At", "time", "24-hour (13:45)", "1"},
                   {"6", "name_2", "name", "text3", "", "1"},
                   {"7", "field_7", "", "text", "", "1"}}));
}

// The SQL for SQLite loaded as the README says, `sqlite3 db < out.sql`: the shell drops a CR that
// ends a line, so a text with CR LF must still come back byte for byte.
TEST_F(Export, SqlLoadsThroughTheSqliteShell) {
  // One record for each risk: CR LF inside a text, a CR on its own, and a single quote, which must
  // be doubled in SQL.
  builder::DatabasePlan desc;
  desc.fields = {builder::FieldPlan::Text("t")};
  desc.records = {{{"dos\r\nline"}}, {{"lone\rcr"}}, {{"it's"}}};
  std::string texts = dir / "texts.qadb";
  MakeDatabase(desc, texts);
  Result sql = Qadb({"export", texts, "--format", "sql"});
  ASSERT_EQ(sql.status, 0) << sql.err;
  Result load = Program({"sqlite3", dir / "texts.db"}, sql.out);
  ASSERT_EQ(load.status, 0) << load.err;
  // Compared as hex so that line endings show. The first value reads 64 6F 73 for dos, then 0D 0A,
  // then line; the 27 in the last one is the single quote.
  EXPECT_EQ(Query(dir / "texts.db", "SELECT hex(t) FROM texts"),
            (Table{{"646F730D0A6C696E65"}, {"6C6F6E650D6372"}, {"69742773"}}));
}

// Names from the file and from the command line stay names: quoted, never SQL.
TEST_F(Export, SqliteQuotesHostileNames) {
  // Each name and value holds the quote that would end it early if it were pasted into SQL as it
  // is. The table name from the command line has one too.
  builder::DatabasePlan desc;
  desc.fields = {builder::FieldPlan::Text("x\"); DROP TABLE t; --"), builder::FieldPlan::Text("'")};
  desc.records = {{{"'); DELETE FROM t; --", "\"q\""}}};
  std::string hostile = dir / "hostile.qadb";
  MakeDatabase(desc, hostile);
  Result run = Qadb({"export", hostile, "-o", dir / "h.db", "--table", "t\"x"});
  ASSERT_EQ(run.status, 0) << run.err;
  // A double quote inside a quoted name is written twice, so the query finds the table and columns
  // only if they were created under their exact names.
  EXPECT_EQ(Query(dir / "h.db", "SELECT \"x\"\"); DROP TABLE t; --\", \"'\" FROM \"t\"\"x\""),
            (Table{{"'); DELETE FROM t; --", "\"q\""}}));
}

TEST_F(Export, XlsxReadsBackWithOpenpyxl) {
  // The reader below prints each sheet's title and then its rows, so the expected text also fixes
  // the order of the sheets: the data first, the field descriptions after it.
  Result run = Qadb({"export", db, "--values", "display", "-o", dir / "out.xlsx"});
  ASSERT_EQ(run.status, 0) << run.err;
  Result read = Program({kPython, "-c",
                         "import openpyxl,sys\n"
                         "wb=openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                         "for ws in wb.worksheets:\n"
                         "  print(ws.title)\n"
                         "  for row in ws.iter_rows(values_only=True): print(repr(row))\n",
                         dir / "out.xlsx"});
  EXPECT_EQ(read.status, 0) << read.err;
  // openpyxl gives None for an empty cell, so empty texts and nulls look the same here. The
  // display values are strings, while position and alignment come back as numbers, without quotes.
  EXPECT_EQ(read.out,
            "mixed\n"
            "('Name', 'Count', 'Price', 'Born', 'At', 'name_2', 'field_7')\n"
            "('Zoë', '1,234.50', '$12.50', '03/07/1994', '13:45', 'a,\"b\"\\nc', 'u')\n"
            "(None, None, None, None, None, 'plain', None)\n"
            "qadb_fields\n"
            "('position', 'column', 'field', 'type', 'display', 'alignment')\n"
            "(1, 'Name', 'Name', 'text', None, 1)\n"
            "(2, 'Count', 'Count', 'number(2, grouped)', 'decimal point', 2)\n"
            "(3, 'Price', 'Price', 'money', \"'$' before, 2 decimals, decimal point\", 2)\n"
            "(4, 'Born', 'Born', 'date', 'MM/DD/YYYY', 1)\n"
            "(5, 'At', 'At', 'time', '24-hour (13:45)', 1)\n"
            "(6, 'name_2', 'name', 'text3', None, 1)\n"
            "(7, 'field_7', None, 'text', None, 1)\n");
}

// The databases get 0, 200, 400 and 600 extra records, so contents that ended up under the wrong
// name or mixed between workers would differ from the single runs.
TEST_F(Export, SeveralDatabasesInParallelMatchOneByOne) {
  std::vector<std::string> databases;
  for (int i = 0; i < 4; ++i) {
    builder::DatabasePlan desc = MixedDatabase();
    for (int r = 0; r < 200 * i; ++r) desc.records.push_back({{"r" + std::to_string(r), std::to_string(r)}});
    databases.push_back(dir / ("db" + std::to_string(i) + ".qadb"));
    MakeDatabase(desc, databases.back());
  }
  std::string outDir = dir / "out";
  // The folder has to exist beforehand, because several databases are refused if -o names no
  // existing one.
  ASSERT_EQ(Program({"mkdir", outDir}).status, 0);
  std::vector<std::string> args = {"export", "-o", outDir, "-j", "3", "--format", "jsonl"};
  args.insert(args.end(), databases.begin(), databases.end());
  Result run = Qadb(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Listing(outDir), (std::vector<std::string>{"db0.jsonl", "db1.jsonl", "db2.jsonl", "db3.jsonl"}));
  for (int i = 0; i < 4; ++i) {
    // The reference is the same database exported alone to standard output, so the file and the
    // stream must also agree byte for byte.
    Result alone = Qadb({"export", databases[static_cast<size_t>(i)], "--format", "jsonl"});
    EXPECT_EQ(ReadFile(outDir + "/db" + std::to_string(i) + ".jsonl"), alone.out);
  }
}

TEST_F(Export, ExistingOutputIsReplacedOnlyWithForce) {
  std::string out = dir / "out.csv";
  WriteFile(out, "keep me");
  Result refused = Qadb({"export", db, "--values", "display", "-o", out});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "qadb: " + out + ": already exists (use --force to replace it)\n");
  // A refusal must leave the old contents untouched, not just report an error.
  EXPECT_EQ(ReadFile(out), "keep me");
  Result forced = Qadb({"export", db, "--values", "display", "-o", out, "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(ReadFile(out), kMixedCsv);
  // The database and the output share this folder, so a temporary file left beside the replaced
  // one would show up here.
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"mixed.qadb", "out.csv"}));
}

// A database of records that skip every second field (see SkippingRecord). Every format puts
// each cell in its own field's column, the skipped ones null, with no warning about values of the
// wrong type; so does -j on one database.
builder::DatabasePlan SkippingDatabase(int ordinaryRecords = 1) {
  using builder::FieldPlan;
  builder::DatabasePlan desc;
  // The kept fields are a text, a number and a date. If the cells after a skipped field moved one
  // column to the left, a number would land in a text column and a date in another, which the
  // expected rows would reveal.
  desc.fields = {FieldPlan::Text("Name"), FieldPlan::Text("Note"), FieldPlan::Number("Count", 0, false),
                 FieldPlan::Text("Tag"), FieldPlan::Date("Born")};
  // The empty strings stand at Note and Tag, the second and fourth fields, which these records
  // skip.
  desc.records = {SkippingRecord({"Zoe", "", "42", "", "1994/03/07"})};
  // Ordinary records go between the two skipping ones, so a reader must change from one kind to
  // the other and back. With 0 the two skipping records follow each other.
  for (int i = 0; i < ordinaryRecords; ++i) desc.records.push_back({{"Ada", "n", "7", "t", "1815/12/10"}});
  desc.records.push_back(SkippingRecord({"Eve", "", "5", "", "2004/11/30"}));
  return desc;
}

TEST(ExportSkipping, SkippedFieldsAreNullInTheirOwnColumns) {
  ScratchDir dir;
  std::string db = dir / "skips.qadb";
  MakeDatabase(SkippingDatabase(), db);
  // Only the first row asks for display dates. The last one names no value form and gets stored
  // values, so Count is a bare 42 in the JSON.
  struct Case {
    std::vector<std::string> options;
    std::string expected;
  } cases[] = {
      {{"--values", "display"},
       "Name,Note,Count,Tag,Born\n"
       "Zoe,,42,,03/07/1994\nAda,n,7,t,12/10/1815\nEve,,5,,11/30/2004\n"},
      {{"--values", "stored"},
       "Name,Note,Count,Tag,Born\n"
       "Zoe,,42,,1994-03-07\nAda,n,7,t,1815-12-10\nEve,,5,,2004-11-30\n"},
      {{"--format", "jsonl"},
       "{\"Name\":\"Zoe\",\"Note\":null,\"Count\":42,\"Tag\":null,\"Born\":\"1994-03-07\"}\n"
       "{\"Name\":\"Ada\",\"Note\":\"n\",\"Count\":7,\"Tag\":\"t\",\"Born\":\"1815-12-10\"}\n"
       "{\"Name\":\"Eve\",\"Note\":null,\"Count\":5,\"Tag\":null,\"Born\":\"2004-11-30\"}\n"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"export", db};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(c.options.back());
    Result run = Qadb(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.expected);
    // Cells in the wrong column would bring warnings about their type while the status stayed 0,
    // so silence is checked as well.
    EXPECT_EQ(run.err, "");
  }
  Result run = Qadb({"export", db, "-o", dir / "skips.sqlite"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The skipped fields are real NULLs in the table, not empty texts.
  EXPECT_EQ(Query(dir / "skips.sqlite", "SELECT * FROM skips"),
            (Table{{"Zoe", "<null>", "42", "<null>", "1994-03-07"},
                   {"Ada", "n", "7", "t", "1815-12-10"},
                   {"Eve", "<null>", "5", "<null>", "2004-11-30"}}));
}

// Large enough for -j to read it with several filter instances, each from a range's first record.
TEST(ExportSkipping, ReadInParallelGivesTheRowsOfOneReader) {
  ScratchDir dir;
  std::string db = dir / "big.qadb";
  builder::DatabasePlan desc = SkippingDatabase(0);
  // Sixty filler characters in each name bring the 60000 records to more than 3.6 million bytes of
  // names alone.
  for (int i = 0; i < 60000; ++i) {
    std::string name = "r" + std::to_string(i) + std::string(60, 'x');
    // One record in a thousand skips its fields, 60 in all, spread over the whole file so that
    // they are not gathered in one reader's part.
    desc.records.push_back(i % 1000 == 0
                               ? SkippingRecord({name, "", std::to_string(i), "", "2000/01/02"})
                               : builder::RecordPlan{{name, "n", std::to_string(i), "t", "2000/01/02"}});
  }
  MakeDatabase(desc, db);
  Result one = Qadb({"export", db, "-j", "1"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.err, "");
  // Checks the single reader's output on its own first. Otherwise two runs that were wrong in the
  // same way would still match.
  EXPECT_NE(one.out.find("\nr1000" + std::string(60, 'x') + ",,1000,,2000-01-02\n"), std::string::npos);
  Result four = Qadb({"export", db, "-j", "4", "-o", dir / "big.csv"});
  ASSERT_EQ(four.status, 0) << four.err;
  EXPECT_EQ(four.err, "");
  // Equality with the single reader also fixes the order of the rows: the parts must be joined in
  // the order of the file.
  EXPECT_EQ(ReadFile(dir / "big.csv"), one.out);
}

TEST(ExportExample, TheBundledExampleConverts) {
  // The column and row selection test further down reads the same example, so a change to its
  // records or fields affects both.
  Result run = Qadb({"export", std::string(EXAMPLES_DIR) + "/every-type.qadb"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "Name,Notes,Count,Reading,Price,Born,Alarm,field_8");
  EXPECT_NE(run.out.find("Zo\xC3\xAB M\xC3\xBCller"), std::string::npos);
}

}  // namespace
}  // namespace qadb::cli::testing

namespace qadb::cli::testing {
namespace {

// CSV dialects, byte for byte: the delimiter, the quoting, a null text, CRLF, the byte-order mark.
TEST(CsvDialects, EachOptionAsAskedAndTheUsualCsvUnchanged) {
  ScratchDir dir;
  // The semicolon in a;b needs quotes under one delimiter only, the text NULL can be confused with
  // a null marker, and the empty Qty is a true null.
  WriteFile(dir / "in.csv", "Name,Qty,Note\nAda,12.5,\"a;b\"\nNULL,,x\n");
  std::string db = dir / "in.qadb";
  ASSERT_EQ(Qadb({"make", dir / "in.csv", "--types", "text,number:1,text", "-o", db}).status, 0);
  // Even when everything is quoted the null stays bare, which keeps it apart from an empty text.
  // In the last row the string literal is split after the byte-order mark because the A of Ada is
  // a hex digit and would be read as part of the escape.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "Name,Qty,Note\nAda,12.5,a;b\nNULL,,x\n"},
      {{"--delimiter", ";"}, "Name;Qty;Note\nAda;12.5;\"a;b\"\nNULL;;x\n"},
      {{"--delimiter", "tab"}, "Name\tQty\tNote\nAda\t12.5\ta;b\nNULL\t\tx\n"},
      {{"--quote", "all"}, "\"Name\",\"Qty\",\"Note\"\n\"Ada\",\"12.5\",\"a;b\"\n\"NULL\",,\"x\"\n"},
      {{"--quote", "NonNumeric"}, "\"Name\",\"Qty\",\"Note\"\n\"Ada\",12.5,\"a;b\"\n\"NULL\",,\"x\"\n"},
      {{"--null", "NULL"}, "Name,Qty,Note\nAda,12.5,a;b\n\"NULL\",NULL,x\n"},  // the text NULL quoted
      {{"--crlf"}, "Name,Qty,Note\r\nAda,12.5,a;b\r\nNULL,,x\r\n"},
      {{"--bom", "--no-header"},
       "\xEF\xBB\xBF"
       "Ada,12.5,a;b\nNULL,,x\n"},
  };
  for (const auto &[options, csv] : cases) {
    std::vector<std::string> args = {"export", db};
    args.insert(args.end(), options.begin(), options.end());
    // The last argument labels the failure; for the first case, which has no options, that is the
    // database path.
    SCOPED_TRACE(args.back());
    Result run = Qadb(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, csv);
  }
  // These options would have no effect or make a broken file in the combination given, so they are
  // refused as usage errors with status 2 and not ignored.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--delimiter", ";", "--format", "tsv"}, "--delimiter is for --format csv"},
      {{"--bom", "-o", dir / "x.jsonl"}, "--bom is for --format csv"},
      {{"--delimiter", "ab"},
       "--delimiter: 'ab' is not one character other than '\"', CR and LF (tab or \\t for a tab)"},
      {{"--bom", "--encoding", "raw"},
       "--bom says the CSV is UTF-8, which --encoding raw does not make it; name the database's code page"},
  };
  for (const auto &[options, message] : refused) {
    std::vector<std::string> args = {"export", db};
    args.insert(args.end(), options.begin(), options.end());
    Result run = Qadb(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "qadb: " + message + "\n");
  }
}

}  // namespace
}  // namespace qadb::cli::testing

namespace qadb::cli::testing {
namespace {

// Returns just what the sqlite3 shell prints: columns separated by a bar, and a line break after
// each row. A query that fails gives an empty or shortened text here, so the comparison fails
// without showing the shell's error.
std::string Sqlite(const std::string &file, const std::string &sql) {
  return Program({"sqlite3", file, sql}).out;
}

// Several databases into one SQLite file or SQL script, a table each named as folder outputs are;
// all or nothing.
TEST(OneFile, SeveralDatabasesATableEach) {
  ScratchDir dir;
  // Two databases with the same file name in different folders, which would both want the table
  // db.
  for (const char *folder : {"2019", "2020"}) {
    ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
    MakeDatabase(MixedDatabase(), dir / (std::string(folder) + "/db.qadb"));
  }
  MakeDatabase(MixedDatabase(), dir / "other.qadb");
  std::vector<std::string> databases = {dir / "2019/db.qadb", dir / "2020/db.qadb", dir / "other.qadb"};
  // Takes the list of databases by reference, so the junk file added further down is part of the
  // later calls.
  auto exportTo = [&](const std::string &output, std::vector<std::string> options) {
    std::vector<std::string> args = {"export"};
    args.insert(args.end(), databases.begin(), databases.end());
    args.insert(args.end(), {"-o", output});
    args.insert(args.end(), options.begin(), options.end());
    return Qadb(args);
  };
  Result run = exportTo(dir / "all.sqlite", {});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Sqlite(dir / "all.sqlite", "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            "db\ndb-2\nother\nqadb_fields\n");
  // Seven fields for each of three databases make 21 descriptions under three table names, so the
  // shared table was added to and not overwritten.
  EXPECT_EQ(Sqlite(dir / "all.sqlite", "SELECT count(*), count(DISTINCT table_name) FROM qadb_fields"), "21|3\n");
  EXPECT_EQ(Sqlite(dir / "all.sqlite", "SELECT count(*) FROM \"db-2\""), "2\n");

  // One script of three tables, which sqlite3 loads whole.
  run = exportTo(dir / "all.sql", {"--names", "snake"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The bail option stops at the first SQL error and gives a nonzero status, so a script that
  // loads in part cannot pass. The shell is there for the input redirection.
  Result load = Program({"/bin/sh", "-c", "sqlite3 -bail " + dir / "loaded.sqlite" + " < " + dir / "all.sql"});
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(Sqlite(dir / "loaded.sqlite", "SELECT count(*) FROM db_2"), "2\n");

  // A database that fails leaves no file at all, nor a part of one.
  WriteFile(dir / "junk.qadb", "not a database");
  databases.push_back(dir / "junk.qadb");
  // Taken after the junk file is written, so the one thing that could change the listing is output
  // from the failed run.
  std::vector<std::string> before = Listing(dir.path());
  run = exportTo(dir / "none.sqlite", {});
  EXPECT_EQ(run.status, 1);
  // Two lines are expected: the database that failed, then the output that was given up because of
  // it.
  EXPECT_EQ(run.err, "qadb: " + dir / "junk.qadb" + ": not a Q&A database (the filter cannot read it)\n" +
                         "qadb: " + dir / "none.sqlite" + ": nothing written (one file holds all the databases or none)\n");
  EXPECT_EQ(Listing(dir.path()), before);
  Result csv = exportTo(dir / "all.csv", {});
  // A CSV holds one table, so this is a usage error. Status 2 and not 1 shows that it is decided
  // ahead of the junk database, which is still in the list.
  EXPECT_EQ(csv.status, 2);
}

// --if-exists on an SQLite file run twice: fail names the table, replace keeps one copy of the
// rows, append two; the file's other tables stay.
TEST(OneFile, IfExistsOnAnSqliteFileRunTwice) {
  ScratchDir dir;
  MakeDatabase(MixedDatabase(), dir / "db.qadb");
  MakeDatabase(MixedDatabase(), dir / "kept.qadb");
  std::string out = dir / "out.sqlite";
  // Puts another table in the file first; its two rows show whether the later runs leave it alone.
  ASSERT_EQ(Qadb({"export", dir / "kept.qadb", "-o", out}).status, 0);
  const std::pair<const char *, const char *> cases[] = {{"replace", "2\n"}, {"append", "4\n"}};
  for (const auto &[rule, rows] : cases) {
    SCOPED_TRACE(rule);
    // Brings the table db back to one copy, or creates it in the first round, so that each rule
    // starts from 2 rows: replace keeps 2, append gives 2 + 2 = 4.
    Qadb({"export", dir / "db.qadb", "-o", out, "--if-exists", "replace"});
    Result again = Qadb({"export", dir / "db.qadb", "-o", out, "--if-exists", rule});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Sqlite(out, "SELECT count(*) FROM db"), rows);
    EXPECT_EQ(Sqlite(out, "SELECT count(*) FROM kept"), "2\n");
  }
  Result fail = Qadb({"export", dir / "db.qadb", "-o", out, "--if-exists", "fail"});
  EXPECT_EQ(fail.status, 1);
  EXPECT_EQ(fail.err, "qadb: " + out + ": the table db is there already (--if-exists replace or append)\n");
  // The 4 rows are those of the append case, so that case has to stay last in the list above. The
  // refused run must not have changed them.
  EXPECT_EQ(Sqlite(out, "SELECT count(*) FROM db"), "4\n");
  WriteFile(dir / "in.csv", "Other\nx\n");
  // The second database needs the same file name to aim at the table db, and so a folder of its
  // own. Its single column, Other, does not fit the seven already there.
  ASSERT_EQ(mkdir((dir / "other").c_str(), 0755), 0);
  ASSERT_EQ(Qadb({"make", dir / "in.csv", "--types", "text", "-o", dir / "other/db.qadb"}).status, 0);
  Result differs = Qadb({"export", dir / "other/db.qadb", "-o", out, "--if-exists", "append"});
  EXPECT_EQ(differs.status, 1);
  EXPECT_NE(differs.err.find("the table db has other columns"), std::string::npos) << differs.err;
}

}  // namespace
}  // namespace qadb::cli::testing

namespace qadb::cli::testing {
namespace {

// .json means JSON: one array of the objects JSON Lines has a line each (none: "[]").
TEST(JsonArray, TheObjectsOfJsonLinesInOneArray) {
  ScratchDir dir;
  MakeDatabase(MixedDatabase(), dir / "mixed.qadb");
  Result array = Qadb({"export", dir / "mixed.qadb", "-o", dir / "out.json"});
  ASSERT_EQ(array.status, 0) << array.err;
  Result lines = Qadb({"export", dir / "mixed.qadb", "--format", "jsonl"});
  // Both forms go to Python as files and are compared after parsing, so differences in spacing or
  // line breaks do not count.
  WriteFile(dir / "lines.jsonl", lines.out);
  Result same = Program({kPython, "-c",
                  "import json,sys\n"
                  "a=json.load(open(sys.argv[1]))\n"
                  "b=[json.loads(l) for l in open(sys.argv[2])]\n"
                  "print(len(a), a == b)\n",
                  dir / "out.json", dir / "lines.jsonl"});
  // The length is printed as well, because two empty lists would also be equal.
  EXPECT_EQ(same.out, "2 True\n") << same.err;
  EXPECT_EQ(Qadb({"export", dir / "mixed.qadb", "--format", "json", "--limit", "0"}).out, "[]\n");
}

}  // namespace
}  // namespace qadb::cli::testing

namespace qadb::cli::testing {
namespace {

// --columns (names or positions, in the order given) and --offset, alike in every format and with
// several threads reading one database.
TEST(ColumnsAndOffset, TheSameChoiceInEveryFormat) {
  ScratchDir dir;
  std::string db = std::string(EXAMPLES_DIR) + "/every-type.qadb";
  // Positions count from 1, so the 1 after Price is Name, and the columns come out in the order
  // asked for. The offset is applied before the limit: skipping 1 and taking 2 gives the second
  // and third of the four records. An offset of 9 lies past the end and gives an empty array, not
  // an error.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--columns", "Price,1,Born"}, "Price,Name,Born\n1999.9,Ada Lovelace,1815-12-10\n7,Zo\u00eb M\u00fcller,1994-03-07\n"
                                      ",\u00c5sa \u00d1\u00fa\u00f1ez,\n0.5,Jos\u00e9,2004-11-30\n"},
      {{"--columns", "Name", "--offset", "1", "--limit", "2"}, "Name\nZo\u00eb M\u00fcller\n\u00c5sa \u00d1\u00fa\u00f1ez\n"},
      {{"--offset", "3", "--columns", "Name,Count", "--format", "jsonl"}, "{\"Name\":\"Jos\u00e9\",\"Count\":-17}\n"},
      {{"--offset", "9", "--format", "json"}, "[]\n"},
  };
  for (const auto &[options, out] : cases) {
    std::vector<std::string> args = {"export", db};
    args.insert(args.end(), options.begin(), options.end());
    SCOPED_TRACE(options.back());
    Result run = Qadb(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, out);
  }
  Result sqlite = Qadb({"export", db, "--columns", "Born,Name", "--offset", "2", "-o", dir / "c.sqlite"});
  ASSERT_EQ(sqlite.status, 0) << sqlite.err;
  // The shell prints a null as nothing, so the third record's row starts with the bar. The field
  // table lists just the two chosen columns, in the chosen order.
  EXPECT_EQ(Program({"sqlite3", dir / "c.sqlite", "SELECT * FROM \"every-type\"; SELECT column_name FROM qadb_fields"}).out,
            "|\u00c5sa \u00d1\u00fa\u00f1ez\n2004-11-30|Jos\u00e9\nBorn\nName\n");
  Result unknown = Qadb({"export", db, "--columns", "Name,Colour"});
  // The status is 1 and not 2 because whether a column exists can be told only from the database
  // itself. The message lists the names that would work.
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "qadb: " + db +
                             ": no column Colour (the columns: Name, Notes, Count, Reading, Price, Born, Alarm, field_8)\n");
}

}  // namespace
}  // namespace qadb::cli::testing
