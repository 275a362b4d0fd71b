/*
 * Checks what the table writers produce. The text formats are compared byte for byte: Write and
 * WriteAtOnce take a writer through Begin, the rows and Finish on a small buffer over a temporary
 * file, and return what reached that file. The SQLite tests instead let the writer finish and go
 * out of scope, then open the database with SQLite itself and read the rows back. The conversion
 * of decimals to doubles, the buffer's report of a failed write and the counting of UTF-8
 * characters are tested directly.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>

#include "host/writers/csv_writer.h"
#include "host/writers/json_text.h"
#include "host/writers/jsonl_writer.h"
#include "host/writers/sqlite_value.h"
#include "host/writers/sqlite_writer.h"
#include "host/writers/tsv_writer.h"
#include "host/writers/xlsx_writer.h"
#include "writer_test_support.h"

namespace qadb::host {
namespace {

using testing::Captured;
using testing::Value;
using testing::WriteRows;
using testing::WriteRowsAtOnce;

// Builds a Writer from the buffer and args, and hands it the rows cell by cell. Captured's default
// buffer holds 64 bytes, so longer output drains while rows are still being written. The ASSERTs
// are allowed because the lambda returns nothing; a failing one leaves the lambda alone, and the
// caller still gets the bytes written so far.
template <typename Writer, typename... Args>
std::string Write(const std::vector<std::string> &columns, const std::vector<std::vector<Value>> &rows,
                  Args... args) {
  return Captured([&](OutputBuffer &out) {
    Writer writer(out, args...);
    TableLayout layout;
    layout.columns = columns;
    ASSERT_TRUE(writer.Begin(layout));
    ASSERT_TRUE(WriteRows(writer, rows));
    ASSERT_TRUE(writer.Finish());
  });
}

// Differs from Write in handing each row over in one WriteRow call, so the two can be compared on
// the same columns and rows.
template <typename Writer, typename... Args>
std::string WriteAtOnce(const std::vector<std::string> &columns, const std::vector<std::vector<Value>> &rows,
                        Args... args) {
  return Captured([&](OutputBuffer &out) {
    Writer writer(out, args...);
    TableLayout layout;
    layout.columns = columns;
    ASSERT_TRUE(writer.Begin(layout));
    ASSERT_TRUE(WriteRowsAtOnce(writer, rows));
    ASSERT_TRUE(writer.Finish());
  });
}

// A value and its expected form in each format, without the line end, and for JSON without the key
// and braces. The test adds those.
struct ValueCase {
  Value value;
  std::string csv;
  std::string tsv;
  std::string json;
};

// One cell of each kind that needs care, as each text format writes it.
TEST(TextWriters, WriteEachValueAsTheirFormatRequires) {
  // Null and the empty text stay apart in CSV, as nothing against a pair of quotes, and in JSON,
  // but TSV writes both as nothing. A tab needs care in TSV and JSON, not in CSV.
  const ValueCase cases[] = {
      {std::nullopt, "", "", "null"},
      {"", "\"\"", "", "\"\""},
      {"plain", "plain", "plain", "\"plain\""},
      {"a,b", "\"a,b\"", "a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "say \"hi\"", "\"say \\\"hi\\\"\""},
      {"two\nlines", "\"two\nlines\"", "two\\nlines", "\"two\\nlines\""},
      {"cr\rhere", "\"cr\rhere\"", "cr\\rhere", "\"cr\\rhere\""},
      {"tab\there", "tab\there", "tab\\there", "\"tab\\there\""},
      {"back\\slash", "back\\slash", "back\\\\slash", "\"back\\\\slash\""},
      {"bell\x07", "bell\x07", "bell\x07", "\"bell\\u0007\""},
      {" spaced ", " spaced ", " spaced ", "\" spaced \""},
      {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
  };
  for (const ValueCase &c : cases) {
    SCOPED_TRACE(c.csv);
    EXPECT_EQ(Write<CsvWriter>({"v"}, {{c.value}}, false), c.csv + "\n");
    EXPECT_EQ(Write<TsvWriter>({"v"}, {{c.value}}, false), c.tsv + "\n");
    EXPECT_EQ(Write<JsonlWriter>({"v"}, {{c.value}}), "{\"v\":" + c.json + "}\n");
  }
}

// A row handed over at once comes out as its cells one by one would: every value that needs care
// at the start, the middle and the end of a row of plain ones, short rows, and rows longer than
// the buffer.
TEST(TextWriters, WriteARowAtOnceAsCellByCell) {
  std::vector<Value> values = {std::nullopt,         "",          "plain",       "a,b",      "say \"hi\"",
                               "two\nlines",         "tab\there", "back\\slash", "bell\x07", "caf\xC3\xA9",
                               std::string(300, 'x')};
  std::vector<std::vector<Value>> rows;
  for (const Value &value : values) {
    rows.push_back({value, "p", "q"});
    rows.push_back({"p", value, "q"});
    rows.push_back({"p", "q", value});
    // Has one cell for three columns, so the end of the row must fill in the other two.
    rows.push_back({value});
  }
  // A row of no cells, for which WriteRow gets a count of 0 and a pointer that may be null.
  rows.push_back({});
  std::vector<std::string> columns = {"a", "b", "c"};
  // Shows that both paths agree, not that either is right; the expected bytes are spelled out in
  // the other tests.
  EXPECT_EQ(WriteAtOnce<CsvWriter>(columns, rows, true), Write<CsvWriter>(columns, rows, true));
  CsvDialect other;
  // A second dialect, with another delimiter, quotes around all values and two-byte line ends, so
  // that agreement does not rest on the default settings.
  other.delimiter = ';';
  other.quote = CsvDialect::Quote::kAll;
  other.crlf = true;
  EXPECT_EQ(WriteAtOnce<CsvWriter>(columns, rows, true, other), Write<CsvWriter>(columns, rows, true, other));
  EXPECT_EQ(WriteAtOnce<TsvWriter>(columns, rows, true), Write<TsvWriter>(columns, rows, true));
  EXPECT_EQ(WriteAtOnce<JsonlWriter>(columns, rows), Write<JsonlWriter>(columns, rows));
}

TEST(CsvWriter, WritesHeaderAndRowsWithLfLineEnds) {
  std::vector<std::vector<Value>> rows = {{"1", std::nullopt, ""}, {"x,y", "q\"", "z"}};
  EXPECT_EQ(Write<CsvWriter>({"id", "name, full", "note"}, rows, true),
            "id,\"name, full\",note\n1,,\"\"\n\"x,y\",\"q\"\"\",z\n");
  EXPECT_EQ(Write<CsvWriter>({"id", "name", "note"}, rows, false), "1,,\"\"\n\"x,y\",\"q\"\"\",z\n");
}

TEST(CsvWriter, LongValuesPassThroughASmallBuffer) {
  std::string longText(1000, 'a');
  longText[500] = '"';
  // The first 501 bytes end with the quote at index 500, and a second quote doubles it. With the
  // outer pair the value takes 1003 bytes, far more than the buffer holds, and the row b after it
  // shows that the output goes on in order.
  std::string quoted = "\"" + longText.substr(0, 501) + "\"" + longText.substr(501) + "\"";
  EXPECT_EQ(Write<CsvWriter>({"v"}, {{longText}, {"b"}}, true), "v\n" + quoted + "\nb\n");
}

// The one pass that finds whether a value needs quotes looks at every byte of values of any
// length, short ones read as overlapping pieces.
TEST(CsvWriter, QuotesForAByteAtEveryPosition) {
  // Length 0 is left out, as an empty text is quoted whatever it holds.
  for (size_t length = 1; length <= 40; ++length) {
    std::string plain(length, 'a');
    // The plain value must come out without quotes, so that quotes in the loop below can be put
    // down to the one changed byte.
    ASSERT_EQ(Write<CsvWriter>({"v"}, {{plain}}, false), plain + "\n");
    for (char c : {',', '\n', '\r'}) {
      for (size_t at = 0; at < length; ++at) {
        std::string value = plain;
        value[at] = c;
        ASSERT_EQ(Write<CsvWriter>({"v"}, {{value}}, false), "\"" + value + "\"\n")
            << "length " << length << ", byte " << int{c} << " at " << at;
      }
    }
  }
}

TEST(TsvWriter, EscapesAByteAtEveryPosition) {
  const std::pair<char, const char *> escapes[] = {
      {'\t', "\\t"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\\', "\\\\"}};
  for (size_t length = 1; length <= 40; ++length) {
    std::string plain(length, 'a');
    ASSERT_EQ(Write<TsvWriter>({"v"}, {{plain}}, false), plain + "\n");
    for (auto [c, escaped] : escapes) {
      for (size_t at = 0; at < length; ++at) {
        std::string value = plain;
        value[at] = c;
        // The changed byte becomes two: for length 3 with a tab at 1, the result is a, backslash,
        // t, a. At the last position the second substr starts at the end of the text and is empty.
        std::string expected = plain.substr(0, at) + escaped + plain.substr(at + 1) + "\n";
        ASSERT_EQ(Write<TsvWriter>({"v"}, {{value}}, false), expected) << "length " << length << " at " << at;
      }
    }
  }
}

TEST(TsvWriter, WritesHeaderRowEscaped) {
  // The tab inside the column name is escaped, while the one between columns is not. The null in
  // the last column leaves the row ending in a bare tab.
  EXPECT_EQ(Write<TsvWriter>({"a\tb", "c"}, {{"1", std::nullopt}}, true), "a\\tb\tc\n1\t\n");
}

TEST(JsonlWriter, KeysComeFromColumnsInFieldOrder) {
  // The column b stays ahead of a, so keys are not sorted. They are escaped like values, and a
  // null cell keeps its key.
  EXPECT_EQ(Write<JsonlWriter>({"b", "a \"q\""}, {{"1", std::nullopt}, {"", "2"}}),
            "{\"b\":\"1\",\"a \\\"q\\\"\":null}\n{\"b\":\"\",\"a \\\"q\\\"\":\"2\"}\n");
}

// SQLite binds a row's values when the row ends, so it must hold the cells itself: each cell's
// bytes are gone once WriteCell returns (here overwritten at once). A short row's last columns
// are null, an integer goes in as an integer, and a row never ended is not inserted.
TEST(SqliteWriter, InsertsEachRowFromCellsItHeld) {
  std::string path = ::testing::TempDir() + "held_row_test.sqlite";
  std::remove(path.c_str());
  {
    SqliteWriter writer(path, "t");
    TableLayout layout;
    layout.columns = {"a", "b", "c"};
    layout.fields.resize(3);
    layout.storedValues = true;
    layout.fields[0].format.type = FieldType::kNumber;  // an INTEGER column, which holds texts too
    ASSERT_TRUE(writer.Begin(layout)) << writer.error().detail;
    std::string bytes;
    // All cells pass through the same string, so a writer that kept just the pointer would later
    // find # characters or another cell's text.
    auto cell = [&](size_t index, const char *text, ValueKind kind = ValueKind::kText) {
      bytes = text;
      writer.WriteCell(index, Cell{bytes.data(), bytes.size(), false, kind});
      bytes.assign(bytes.size(), '#');
    };
    cell(0, "first");
    writer.WriteCell(1, Cell{});
    cell(2, "");
    ASSERT_TRUE(writer.EndRow(3)) << writer.error().detail;
    cell(0, "42", ValueKind::kInteger);
    // Ends the row after one cell. Column c held an empty text in the row before and must now be
    // null, so nothing may carry over from the last row.
    ASSERT_TRUE(writer.EndRow(1)) << writer.error().detail;
    cell(0, "unfinished");
    ASSERT_TRUE(writer.Finish()) << writer.error().detail;
  }
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt *select = nullptr;
  // With quote() an empty text reads as '' and a null as the word NULL. It also spares the loop
  // below a null pointer, which sqlite3_column_text returns for a null column.
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT quote(a), typeof(a), quote(b), quote(c) FROM t ORDER BY rowid", -1,
                               &select, nullptr),
            SQLITE_OK);
  std::vector<std::string> rows;
  while (sqlite3_step(select) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < 4; ++i)
      row += std::string(i > 0 ? " " : "") + reinterpret_cast<const char *>(sqlite3_column_text(select, i));
    rows.push_back(row);
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  std::remove(path.c_str());
  EXPECT_EQ(rows, (std::vector<std::string>{"'first' text NULL ''", "42 integer NULL NULL"}));
}

// Rows go in several to a statement, the rest one at a time at the end: every count of rows
// gives each row once, in order, numbered from 1, with its own values (short texts included,
// whose bytes may lie inside the held row's own buffer object).
TEST(SqliteWriter, InsertsRowsSeveralAtATimeInOrder) {
  // The counts 15, 16 and 17 lie around 16, and 37 and 100 are not multiples of it, so rows are
  // left over at the end.
  for (size_t count : {1, 15, 16, 17, 37, 100}) {
    std::string path = ::testing::TempDir() + "many_rows_test.sqlite";
    std::remove(path.c_str());
    {
      SqliteWriter writer(path, "t");
      TableLayout layout;
      layout.columns = {"a", "b", "c"};
      layout.fields.resize(3);
      layout.storedValues = true;
      layout.fields[1].format.type = FieldType::kNumber;
      layout.fields[2].format.type = FieldType::kNumber;
      layout.fields[2].format.decimals = 2;
      ASSERT_TRUE(writer.Begin(layout)) << writer.error().detail;
      std::string bytes;
      auto cell = [&](size_t index, const std::string &text, ValueKind kind) {
        bytes = text;
        writer.WriteCell(index, Cell{bytes.data(), bytes.size(), false, kind});
        bytes.assign(bytes.size(), '#');
      };
      for (size_t i = 0; i < count; ++i) {
        cell(0, "r" + std::to_string(i), ValueKind::kText);
        cell(1, std::to_string(i), ValueKind::kInteger);
        // Every third row, from row 0 on, leaves out its last cell and ends with a count of 2,
        // which mixes short rows with full ones.
        if (i % 3 != 0) cell(2, std::to_string(i) + ".25", ValueKind::kDecimal);
        ASSERT_TRUE(writer.EndRow(i % 3 != 0 ? 3 : 2)) << writer.error().detail;
      }
      ASSERT_TRUE(writer.Finish()) << writer.error().detail;
    }
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *select = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rowid, a, quote(b), quote(c) FROM t ORDER BY rowid", -1, &select,
                                 nullptr),
              SQLITE_OK);
    std::vector<std::string> rows, expected;
    while (sqlite3_step(select) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < 4; ++i)
        row += std::string(i > 0 ? " " : "") + reinterpret_cast<const char *>(sqlite3_column_text(select, i));
      rows.push_back(row);
    }
    // Row 4 should read "5 r4 4 4.25" and row 3 "4 r3 3 NULL". A fraction of .25 is exact in
    // binary, so SQLite prints the same digits back.
    for (size_t i = 0; i < count; ++i) {
      std::string c = i % 3 != 0 ? std::to_string(i) + ".25" : "NULL";
      expected.push_back(std::to_string(i + 1) + " r" + std::to_string(i) + " " + std::to_string(i) + " " +
                         c);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    std::remove(path.c_str());
    EXPECT_EQ(rows, expected) << count << " rows";
  }
}

// A decimal bound as the double SQLite's own conversion of its text makes must be stored as
// the text would have been: the same type and, for a real, the same bits. Checked against
// SQLite itself, on chosen texts and on many drawn at random of every length it is used for.
TEST(SqliteDecimalAsDouble, StoresWhatTheTextWould) {
  if (!SqliteConvertsDecimalsAsChecked(sqlite3_libversion_number()))
    GTEST_SKIP() << "SQLite " << sqlite3_libversion() << ": the writer binds decimals as text";
  // Among these are zeros with and without a sign, whole values written with decimals, and
  // 9007199254740993, which is 2 to the 53rd plus 1 and has no exact double.
  std::vector<std::string> texts = {"0.5",
                                    "-0.00",
                                    "0.00",
                                    "5.00",
                                    "-5.10",
                                    "992.27",
                                    "1118128.23",
                                    "0.1",
                                    "0.3",
                                    "1.005",
                                    "2.675",
                                    "0.000000000000000001",
                                    "123456789012345678.0",
                                    "12345678901234567.8",
                                    "9007199254740993.0",
                                    "-999999999999999999.0",
                                    "0.123456789012345678"};
  // A fixed start makes every run draw the same texts, so a failure can be repeated. The shift in
  // draw drops the low bits, which vary least in a generator of this kind.
  uint64_t state = 0x9E3779B97F4A7C15u;
  auto draw = [&state](uint64_t below) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % below;
  };
  for (int i = 0; i < 200'000; ++i) {
    size_t whole = 1 + draw(12), fraction = 1 + draw(12);
    std::string text = draw(4) == 0 ? "-" : "";
    // The point goes in ahead of digit number whole: with whole 2 and fraction 1 the text looks
    // like 12.3. Both parts have 1 to 12 digits, and leading zeros can occur.
    for (size_t k = 0; k < whole + fraction; ++k) {
      if (k == whole) text += '.';
      text += static_cast<char>('0' + draw(10));
    }
    texts.push_back(text);
  }
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  // Both columns have the same type, so a difference between a, bound as text, and b, bound as the
  // double, comes from the binding.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (a NUMERIC, b NUMERIC)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt *insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &insert, nullptr), SQLITE_OK);
  sqlite3_stmt *select = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(db, "SELECT typeof(a), typeof(b), a, b FROM t WHERE rowid = last_insert_rowid()", -1,
                         &select, nullptr),
      SQLITE_OK);
  size_t asDoubles = 0;
  for (const std::string &text : texts) {
    double number = 0;
    // A refused text is passed over, since there is no double to compare it with.
    if (!SqliteDecimalAsDouble(text, &number)) continue;
    ++asDoubles;
    // SQLITE_STATIC makes no copy, so the bytes must stay in place until the step below; texts no
    // longer changes here.
    sqlite3_bind_text(insert, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    sqlite3_bind_double(insert, 2, number);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_reset(insert);
    ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
    std::string typeA = reinterpret_cast<const char *>(sqlite3_column_text(select, 0));
    std::string typeB = reinterpret_cast<const char *>(sqlite3_column_text(select, 1));
    ASSERT_EQ(typeA, typeB) << text;
    if (typeA == "real") {
      // The bits are compared because == would take 0.0 and -0.0 for equal.
      double a = sqlite3_column_double(select, 2), b = sqlite3_column_double(select, 3);
      ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << text;
    } else {
      // A NUMERIC column stores a whole value such as 5.00 as the integer 5, whichever way it was
      // bound.
      ASSERT_EQ(sqlite3_column_int64(select, 2), sqlite3_column_int64(select, 3)) << text;
    }
    sqlite3_reset(select);
  }
  sqlite3_finalize(select);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  // Without this, a function that refused every text would pass the loop with nothing compared.
  EXPECT_GT(asDoubles, texts.size() / 2);
  double unused = 0;
  // Refused are texts with no point, no digit on one side of it, an exponent, 19 digits before the
  // point, a trailing letter, a doubled sign, or nothing at all.
  for (const char *text : {"12", "1.", ".5", "1e5", "1234567890123456789.0", "1.5x", "--1.0", ""})
    EXPECT_FALSE(SqliteDecimalAsDouble(text, &unused)) << text;
}

TEST(OutputBuffer, ReportsAFailedWrite) {
  std::FILE *full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  OutputBuffer out(full, 16);
  // Twenty bytes do not fit in the 16-byte buffer, so writing may begin before Flush is called.
  // The failure must show in what Flush returns.
  out.Append("0123456789abcdefghij", 20);
  EXPECT_FALSE(out.Flush());
  std::fclose(full);
}

TEST(Utf8PrefixBytes, CountsCharactersNotBytes) {
  // The literal is split because b and c are hex digits and would be read as part of the escape
  // before them.
  const std::string text =
      "a\xC3\xA9"
      "b\xE2\x82\xAC"
      "c";  // a é b € c
  EXPECT_EQ(Utf8PrefixBytes(text.data(), text.size(), 0), 0u);
  // Two characters are a with 1 byte and é with 2, so 3 bytes; four add b and the 3 bytes of €,
  // which makes 7.
  EXPECT_EQ(Utf8PrefixBytes(text.data(), text.size(), 2), 3u);
  EXPECT_EQ(Utf8PrefixBytes(text.data(), text.size(), 4), 7u);
  EXPECT_EQ(Utf8PrefixBytes(text.data(), text.size(), 5), text.size());
  // Asking for more characters than the text has gives its whole length of 8 bytes.
  EXPECT_EQ(Utf8PrefixBytes(text.data(), text.size(), 99), text.size());
}

}  // namespace
}  // namespace qadb::host
