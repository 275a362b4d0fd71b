// The xlsx writer's limits, with small sheets so the test stays quick; read back with openpyxl.
#include "host/writers/xlsx_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "cli_test_support.h"
#include "writer_test_support.h"

namespace qadb::host {
namespace {

using cli::testing::Program;
using cli::testing::ScratchDir;
using testing::Value;
using testing::WriteRows;

TEST(XlsxWriter, GoesOnInFurtherSheetsAndCutsOverlongCells) {
  ScratchDir dir;
  std::string path = dir / "t.xlsx";
  XlsxWriter writer(path, true, 3);  // a header row and two records per sheet
  TableLayout layout;
  layout.columns = {"n", "text"};
  ASSERT_TRUE(writer.Begin(layout));
  std::string overlong;
  for (size_t i = 0; i < kCellCharacters + 10; ++i) overlong += "\xC3\xA9";  // é, two bytes each
  const std::vector<std::vector<Value>> rows = {
      {"1", "a"}, {"2", std::nullopt}, {"3", overlong}, {"4", "d"}, {"5", "e"}};
  ASSERT_TRUE(WriteRows(writer, rows)) << writer.error().detail;
  writer.WriteCell(0, Cell{"6", 1, false});  // a row the reading never finished is not written
  ASSERT_TRUE(writer.Finish()) << writer.error().detail;
  EXPECT_EQ(writer.sheets(), 3u);
  EXPECT_EQ(writer.cutCells(), 1u);

  auto read = Program({cli::testing::kPython, "-c",
                       "import openpyxl,sys\n"
                       "wb=openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                       "for ws in wb.worksheets:\n"
                       "  print(ws.title, [tuple(len(v) if v and len(v) > 9 else v for v in row)"
                       " for row in ws.iter_rows(values_only=True)])\n",
                       path});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out,
            "Sheet1 [('n', 'text'), ('1', 'a'), ('2', None)]\n"
            "Sheet2 [('n', 'text'), ('3', 32767), ('4', 'd')]\n"
            "Sheet3 [('n', 'text'), ('5', 'e')]\n"
            "qadb_fields [('position', 'column', 'field', 'type', 'display', 'alignment')]\n");
}

// Several tables in one workbook: each its sheets and its qadb_fields sheet, a further sheet or
// a fields sheet skipping a name another table has reserved ("a (2)", "qadb_fields (2)") or taken.
TEST(XlsxWriter, SeveralTablesShareOneWorkbookWithUniqueSheets) {
  ScratchDir dir;
  std::string path = dir / "all.xlsx";
  XlsxWorkbook book;
  Error error;
  ASSERT_TRUE(book.Open(path, &error)) << error.detail;
  book.Reserve({"a", "a (2)", "qadb_fields (2)"});
  const std::vector<std::vector<Value>> rows = {{"1"}, {"2"}, {"3"}};
  for (const char *table : {"a", "a (2)", "qadb_fields (2)"}) {
    XlsxWriter writer(path, true, 3, &book);
    writer.SetSheetName(table);
    TableLayout layout;
    layout.columns = {"n"};
    ASSERT_TRUE(writer.Begin(layout)) << writer.error().detail;
    ASSERT_TRUE(WriteRows(writer, rows)) << writer.error().detail;
    ASSERT_TRUE(writer.Finish()) << writer.error().detail;
  }
  EXPECT_FALSE(std::ifstream(path).good());  // nothing until the workbook is closed
  ASSERT_TRUE(book.Close(&error)) << error.detail;

  auto read = Program({cli::testing::kPython, "-c",
                       "import openpyxl,sys\n"
                       "wb=openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                       "for ws in wb.worksheets:\n"
                       "  print(ws.title, [row[0] for row in ws.iter_rows(values_only=True)])\n",
                       path});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out,
            "a ['n', '1', '2']\n"
            "a (3) ['n', '3']\n"
            "qadb_fields ['position']\n"
            "a (2) ['n', '1', '2']\n"
            "a (2) (2) ['n', '3']\n"
            "qadb_fields (3) ['position']\n"
            "qadb_fields (2) ['n', '1', '2']\n"
            "qadb_fields (2) (2) ['n', '3']\n"
            "qadb_fields (4) ['position']\n");
}

// Sheets people like to open: named after the table, the header row frozen, each column as
// wide as the header and the first records need (and no wider than a screen allows).
TEST(XlsxWriter, SheetsNamedAfterTheTableWithTheHeaderFrozenAndColumnsSized) {
  ScratchDir dir;
  std::string path = dir / "s.xlsx";
  XlsxWriter writer(path, true, 3);
  writer.SetSheetName("orders: 2019/2020 [all of them, kept]");
  TableLayout layout;
  layout.columns = {"id", "a much longer header", "notes"};
  ASSERT_TRUE(writer.Begin(layout));
  std::string longNote(500, 'x');  // wider than a column is made
  // The widths come from the first sheet's rows; a text counts in characters up to its first line end.
  const std::vector<std::vector<Value>> rows = {{"1", "b", "\xC3\xA9t\xC3\xA9 d\xC3\xA9j\xC3\xA0"},
                                                {"22", std::nullopt, longNote + "\nsecond line"},
                                                {"333", "c", "short"},
                                                {"4", "d", "e"}};
  ASSERT_TRUE(WriteRows(writer, rows)) << writer.error().detail;
  ASSERT_TRUE(writer.Finish()) << writer.error().detail;

  auto read =
      Program({cli::testing::kPython, "-c",
               "import openpyxl,sys\n"
               "wb=openpyxl.load_workbook(sys.argv[1])\n"
               "for ws in wb.worksheets:\n"
               "  widths=[ws.column_dimensions[c].width for c in 'ABC']\n"
               "  print(repr(ws.title), ws.freeze_panes, [round(w) if w else None for w in widths])\n",
               path});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out,
            "'orders_ 2019_2020 _all of them,' A2 [7, 23, 61]\n"
            "'orders_ 2019_2020 _all of t (2)' A2 [7, 23, 61]\n"
            "'qadb_fields' None [13, 13, 13]\n");
}

// A spreadsheet reads "_xHHHH_" as one escaped character, so a text holding it literally is
// escaped in turn; controls are kept; a NUL, which XML cannot hold, is left out and counted.
TEST(XlsxWriter, KeepsWhatXmlHoldsAndEscapesWhatLooksLikeAnEscape) {
  ScratchDir dir;
  std::string path = dir / "t.xlsx";
  XlsxWriter writer(path, false);
  TableLayout layout;
  layout.columns = {"text"};
  ASSERT_TRUE(writer.Begin(layout));
  const std::vector<std::vector<Value>> rows = {
      {std::string("a\0b", 3)},
      {"_x0041_ and _X004a_"},
      {"_x00_ _xZZZZ_"},
      {"tab\tbell\x07"},
      {"plain"},
      // A look-alike that the library's escape of a control closes, and one leaving out a NUL makes.
      {"_x0041\x01"},
      {std::string("_x005F\0_", 8)}};
  ASSERT_TRUE(WriteRows(writer, rows)) << writer.error().detail;
  ASSERT_TRUE(writer.Finish()) << writer.error().detail;
  EXPECT_EQ(writer.droppedNuls(), 2u);
  // openpyxl gives the stored text; the decoding is the one every spreadsheet applies to it.
  auto read =
      Program({cli::testing::kPython, "-c",
               "import openpyxl,re,sys\n"
               "ws=openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]\n"
               "for row in ws.iter_rows(values_only=True):\n"
               "  print(repr(re.sub('_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), row[0])))\n",
               path});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(
      read.out,
      "'ab'\n'_x0041_ and _X004a_'\n'_x00_ _xZZZZ_'\n'tab\\tbell\\x07'\n'plain'\n'_x0041\\x01'\n'_x005F_'\n");
}

// A text is cut to what a cell holds once its escape look-alikes are escaped, not before: the
// escaped text must fit too, or libxlsxwriter refuses it and the export fails.
TEST(XlsxWriter, CutsTextsToWhatACellHoldsOnceEscaped) {
  ScratchDir dir;
  std::string path = dir / "t.xlsx";
  XlsxWriter writer(path, false);
  TableLayout layout;
  layout.columns = {"text"};
  ASSERT_TRUE(writer.Begin(layout));
  std::string lookalikes;
  for (int i = 0; i < 4500; ++i) lookalikes += "_x0041_";  // 31,500 characters, 58,500 escaped
  std::string plain(kCellCharacters, 'p');
  const std::vector<std::vector<Value>> rows = {{lookalikes}, {plain}, {"_x0041_" + plain}};
  ASSERT_TRUE(WriteRows(writer, rows)) << writer.error().detail;
  ASSERT_TRUE(writer.Finish()) << writer.error().detail;
  EXPECT_EQ(writer.cutCells(), 2u);
  auto read =
      Program({cli::testing::kPython, "-c",
               "import openpyxl,re,sys\n"
               "ws=openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]\n"
               "for (v,) in ws.iter_rows(values_only=True):\n"
               "  print(len(v), len(re.sub('_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), v)))\n",
               path});
  EXPECT_EQ(read.status, 0) << read.err;
  // Stored, escaped, and as a spreadsheet reads it: 2,520 look-alikes (32,760 characters escaped)
  // and the '_' of the next; the plain text whole; one look-alike and the 32,754 characters after it.
  EXPECT_EQ(read.out, "32761 17641\n32767 32767\n32767 32761\n");
}

// libxlsxwriter's own "[ERROR] ..." lines (naming its temporary files) never reach stderr: the
// failure comes back as the writer's error, for qadb to say in its own words.
TEST(XlsxWriter, TheLibrarysOwnErrorLinesGoNowhere) {
  ScratchDir dir;
  std::string captured = dir / "stderr";
  int saved = dup(STDERR_FILENO);
  int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  dup2(file, STDERR_FILENO);
  close(file);
  XlsxWriter writer(dir / "no/such/folder/t.xlsx",
                    true);  // neither its temporary files nor itself can be made
  TableLayout layout;
  layout.columns = {"text"};
  bool written = writer.Begin(layout) && WriteRows(writer, {{"a"}}) && writer.Finish();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  EXPECT_FALSE(written);
  EXPECT_TRUE(writer.error().failed());
  EXPECT_EQ(cli::testing::ReadFile(captured), "");
}

}  // namespace
}  // namespace qadb::host

namespace qadb::host {
namespace {

// A text with a line break wraps in its cell (else a spreadsheet shows its lines over the rows
// next to it); a date before 1900, which a sheet cannot hold as a date, is a text on the dates' side.
TEST(XlsxWriter, WrapsLinesAndAlignsEarlyDatesAsDates) {
  ScratchDir dir;
  cli::testing::WriteFile(dir / "in.csv", "Note,Born\n\"two\nlines\",1815/12/10\none line,1994/03/07\n");
  auto make = cli::testing::Qadb({"make", dir / "in.csv", "--types", "text,date", "-o", dir / "in.qadb"});
  ASSERT_EQ(make.status, 0) << make.err;
  auto run = cli::testing::Qadb({"export", dir / "in.qadb", "-o", dir / "out.xlsx"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto read = Program({cli::testing::kPython, "-c",
                       "import openpyxl,sys\n"
                       "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                       "for row in ws.iter_rows(min_row=2):\n"
                       "  print([(c.value, c.alignment.wrap_text, c.alignment.horizontal) for c in row])\n",
                       dir / "out.xlsx"});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out,
            "[('two\\nlines', True, None), ('1815-12-10', None, 'right')]\n"
            "[('one line', None, None), (datetime.datetime(1994, 3, 7, 0, 0), None, None)]\n");
}

}  // namespace
}  // namespace qadb::host
