/*
 * Checks how a TableSink turns the filter's callbacks into rows for a consumer. One group of tests
 * calls the sink by hand with made-up fields, cells and breaks; the other lets a DatabaseReader
 * drive it over temporary databases written from a DatabasePlan. In both, the field list fixes how
 * many cells a row can take, cells then gather, and a record break ends the row with its block
 * position. The CollectingConsumer keeps what arrives, and its stopAfter makes the sink ask for an
 * end.
 */
#include "host/filter/table_sink.h"

#include <gtest/gtest.h>

#include "brelix/brelix.h"
#include "sink_test_support.h"
#include "tests/support/skipping_record.h"

namespace qadb::host {
namespace {

using builder::DatabasePlan;
using builder::FieldPlan;
using qadb::testing::SkippingRecord;
using testing::CollectingConsumer;
using testing::TempDatabase;
using testing::Value;

FieldInfo Info(const char *name, uint32_t kind) {
  FieldInfo info{};
  info.size = sizeof info;
  std::snprintf(info.name, sizeof info.name, "%s", name);
  info.kind = kind;
  info.alignment = 1;
  return info;
}

// The sink on its own, driven the way the filter calls it.
class SinkAlone : public ::testing::Test {
 protected:
  void Fields(int n) {
    sink.OnFieldListBegin();
    for (int i = 0; i < n; ++i) sink.OnFieldListItem(Info("f", QAFILTER_KIND_TEXT));
    sink.OnFieldListEnd();
  }
  CollectingConsumer consumer;
  // Holds the address of consumer, which is declared above it and so is built before the sink and
  // destroyed after it.
  TableSink sink{&consumer};
};

// The last argument of a chunk says whether more of the cell follows: abc and def with 1 and g
// with 0 make the one cell abcdefg, while an empty first chunk with 0 is a whole empty cell. A
// null pointer must stay a null cell.
TEST_F(SinkAlone, JoinsChunksAndKeepsNullApartFromEmpty) {
  Fields(4);
  sink.OnCellTextFirst("abc", 3, 1);
  sink.OnCellTextNext("def", 3, 1);
  sink.OnCellTextNext("g", 1, 0);
  sink.OnCellText(nullptr);
  sink.OnCellText("");
  sink.OnCellTextFirst("", 0, 0);
  EXPECT_EQ(sink.OnBreak(SO_BREAK_RECORD, 4000), 0u);
  ASSERT_EQ(consumer.rows.size(), 1u);
  EXPECT_EQ(consumer.rows[0], (std::vector<Value>{"abcdefg", std::nullopt, "", ""}));
  EXPECT_EQ(consumer.blockPositions[0], 4000u);
  EXPECT_EQ(sink.lastBlockPos(), 4000u);
}

TEST_F(SinkAlone, HandsOnAtMostOneCellPerField) {
  Fields(3);
  sink.OnCellText("only");  // a record that delivered fewer cells: the row's end says how many
  sink.OnBreak(SO_BREAK_RECORD, 1);
  for (const char *text : {"1", "2", "3", "4"}) sink.OnCellText(text);  // one too many: dropped
  sink.OnBreak(SO_BREAK_RECORD, 2);
  sink.OnCellTextFirst("long", 4, 1);  // a long text beyond the fields is dropped as well
  // Begins a new cell although long announced more to come. What had arrived of long stands as the
  // row's first cell.
  sink.OnCellText("a");
  sink.OnCellText("b");
  sink.OnCellText("c");
  sink.OnCellTextFirst("more", 4, 1);
  sink.OnCellTextNext("text", 4, 0);
  sink.OnBreak(SO_BREAK_RECORD, 3);
  ASSERT_EQ(consumer.rows.size(), 3u);
  EXPECT_EQ(consumer.cellCounts, (std::vector<size_t>{1, 3, 3}));
  EXPECT_EQ(consumer.rows[0], (std::vector<Value>{"only", std::nullopt, std::nullopt}));
  EXPECT_EQ(consumer.rows[1], (std::vector<Value>{"1", "2", "3"}));
  EXPECT_EQ(consumer.rows[2], (std::vector<Value>{"long", "a", "b"}));
  // One for 4 in the second row, one for c in the third, and one for more and text together, since
  // two chunks of one cell count once.
  EXPECT_EQ(sink.droppedCells(), 3u);
}

TEST_F(SinkAlone, AFurtherChunkWithoutABeginningIsACellOfItsOwn) {
  Fields(2);
  sink.OnCellText("short");
  sink.OnCellTextNext("stray", 5, 0);
  sink.OnBreak(SO_BREAK_RECORD, 1);
  EXPECT_EQ(consumer.rows[0], (std::vector<Value>{"short", "stray"}));
}

TEST_F(SinkAlone, AnswersNonzeroToStopAndAtTheEndOfData) {
  Fields(1);
  consumer.stopAfter = 2;
  sink.OnCellText("a");
  EXPECT_EQ(sink.OnBreak(SO_BREAK_RECORD, 1), 0u);
  sink.OnCellText("b");
  EXPECT_NE(sink.OnBreak(SO_BREAK_RECORD, 2), 0u);
  EXPECT_TRUE(sink.stopped());

  // The first sink has already stopped, so its nonzero answer would say nothing about the end of
  // data.
  CollectingConsumer other;
  TableSink fresh(&other);
  fresh.OnFieldListBegin();
  fresh.OnFieldListEnd();
  EXPECT_NE(fresh.OnBreak(SO_BREAK_END_OF_DATA, 0), 0u);
}

// Without a field list the break hands on no row, yet answers 0 so that the reading goes on. The
// later row holds late alone, so the early cell is not carried over.
TEST_F(SinkAlone, CellsBeforeTheFieldListAreNotARow) {
  sink.OnCellText("early");
  EXPECT_EQ(sink.OnBreak(SO_BREAK_RECORD, 1), 0u);
  EXPECT_TRUE(consumer.rows.empty());
  Fields(1);
  sink.OnCellText("late");
  sink.OnBreak(SO_BREAK_RECORD, 2);
  EXPECT_EQ(consumer.rows, (std::vector<std::vector<Value>>{{"late"}}));
}

// The sink under the real filter, on databases made by the builder.
std::vector<std::vector<Value>> ReadAll(const std::string &path, CollectingConsumer &consumer) {
  // The fields are read before the records so that the sink knows its columns. A failed Open is
  // reported with EXPECT because ASSERT cannot be used in a function that returns a value.
  DatabaseReader reader(testing::Filter());
  reader.SetConsumer(&consumer);
  Error error;
  EXPECT_TRUE(reader.Open(path, &error)) << error.detail;
  reader.ReadFields();
  reader.ReadRecords();
  return consumer.rows;
}

DatabasePlan EveryType() {
  DatabasePlan desc;
  desc.fields = {FieldPlan::Text("Notes"), FieldPlan::Number("Count", 2, false), FieldPlan::Text3("Short"),
                 FieldPlan::Date("Born")};
  desc.records = {{{std::string(300, 'x') + "end", "12.5", "s", "1994/03/07"}},
                  {{"", "", "", ""}},
                  {{"one", "7", "t", "2004/11/30"}}};
  return desc;
}

TEST(SinkOnFilter, DeliversTheFieldListAndEveryRecord) {
  DatabasePlan desc = EveryType();
  TempDatabase db(desc);
  CollectingConsumer consumer;
  auto rows = ReadAll(db.path(), consumer);
  ASSERT_EQ(consumer.fields.size(), 4u);
  EXPECT_EQ(consumer.fields[0].name, "Notes");
  EXPECT_EQ(consumer.fields[0].kind, QAFILTER_KIND_TEXT);
  EXPECT_EQ(consumer.fields[1].kind, QAFILTER_KIND_OTHER);
  EXPECT_EQ(consumer.fields[3].position, 4u);
  ASSERT_EQ(rows.size(), 3u);
  // The number comes with its field's two decimals, 12.5 as 12.50, and the date as month, day and
  // year.
  EXPECT_EQ(rows[0], (std::vector<Value>{std::string(300, 'x') + "end", "12.50", "s", "03/07/1994"}));
  // An empty text is an empty cell; an empty number or date has no value at all.
  EXPECT_EQ(rows[1], (std::vector<Value>{"", std::nullopt, "", std::nullopt}));
  EXPECT_EQ(consumer.blockPositions, db.built().recordBlockPos);
}

TEST(SinkOnFilter, StopsWhenTheConsumerSaysSo) {
  DatabasePlan desc = EveryType();
  TempDatabase db(desc);
  CollectingConsumer consumer;
  consumer.stopAfter = 1;
  EXPECT_EQ(ReadAll(db.path(), consumer).size(), 1u);
}

TEST(SinkOnFilter, RowsAreTheSameWithTheSmallestStreamBuffer) {
  DatabasePlan desc = EveryType();
  // Texts of 200 to 249 bytes add up to about 11 KB, so the records cannot all fit at once in the
  // 1 KiB buffer set below.
  for (int i = 0; i < 50; ++i)
    desc.records.push_back(
        {{std::string(static_cast<size_t>(200 + i), static_cast<char>('a' + i % 26)), "1", "u", ""}});
  TempDatabase db(desc);
  CollectingConsumer usual;
  auto expected = ReadAll(db.path(), usual);
  ASSERT_TRUE(SetStreamBufferKib(1));
  uint32_t stored[4] = {};
  uint32_t size = sizeof stored;
  ASSERT_EQ(UTGetGlobalOption(QAFILTER_OPTION_BUFFER_KIB, stored, &size), 0);  // what the filter will read
  EXPECT_EQ(stored[0], 1u);
  CollectingConsumer small;
  auto rows = ReadAll(db.path(), small);
  // Otherwise the option would stay set for tests that run later in the same process.
  UTClearGlobalOption(QAFILTER_OPTION_BUFFER_KIB);
  EXPECT_EQ(rows.size(), 53u);
  EXPECT_EQ(rows, expected);
}

// Records that skip every second field (see SkippingRecord), before, between and after others.
DatabasePlan SkippingDatabase() {
  // The second and fourth fields are the ones skipped. Full records stand between skipping ones,
  // two skipping ones follow each other, and Bo also ends early, without a date.
  DatabasePlan desc;
  desc.fields = {FieldPlan::Text("Name"), FieldPlan::Text("Gap"), FieldPlan::Number("Count", 0, false),
                 FieldPlan::Text("Gap2"), FieldPlan::Date("Born")};
  desc.records = {SkippingRecord({"Zoe", "", "42", "", "1994/03/07"}),
                  {{"Ada", "g", "7", "h", "1815/12/10"}},
                  SkippingRecord({"Eve", "", "5", "", "2004/11/30"}),
                  SkippingRecord({"Bo", "", "8"}),
                  {{"Cy", "i", "9", "j", "2000/01/02"}}};
  return desc;
}

const std::vector<std::vector<Value>> kSkippingRows = {
    {"Zoe", std::nullopt, "42", std::nullopt, "03/07/1994"},
    {"Ada", "g", "7", "h", "12/10/1815"},
    {"Eve", std::nullopt, "5", std::nullopt, "11/30/2004"},
    {"Bo", std::nullopt, "8", std::nullopt, std::nullopt},
    {"Cy", "i", "9", "j", "01/02/2000"}};

TEST(SinkOnFilter, CellsOfASkippingRecordGoInTheirOwnFieldsColumns) {
  TempDatabase db(SkippingDatabase());
  CollectingConsumer consumer;
  EXPECT_EQ(ReadAll(db.path(), consumer), kSkippingRows);
  EXPECT_EQ(consumer.cellCounts, (std::vector<size_t>(5, 5)));
}

// A reading that stops after every record starts again at the record to come, skipping or not.
TEST(SinkOnFilter, ASkippingRecordIsKnownWhereAReadingStarts) {
  TempDatabase db(SkippingDatabase());
  CollectingConsumer consumer;
  consumer.stopAfter = 1;
  DatabaseReader reader(testing::Filter());
  reader.SetConsumer(&consumer);
  Error error;
  ASSERT_TRUE(reader.Open(db.path(), &error)) << error.detail;
  reader.ReadFields();
  // One call for each expected row. A record lost, repeated or shifted at a restart would make the
  // rows differ.
  for (size_t i = 0; i < kSkippingRows.size(); ++i) reader.ReadRecords();
  EXPECT_EQ(consumer.rows, kSkippingRows);
}

TEST_F(SinkAlone, PutsTheCellsOfSkippingRecordsInTheirColumns) {
  Fields(4);
  SkippingRecords skipping;
  skipping.Add(4000, 0);  // the first record
  // The second number is the position of the record before, whose break comes just ahead of this
  // one's cells.
  skipping.Add(6000, 5000);
  sink.SetSkippingRecords(skipping);
  // The first row has no break ahead of it, so this tells the sink which record the coming cells
  // belong to.
  sink.StartAt(4000);
  // Counting from 0, cell i of a skipping record goes to field 2 * i, so c, cell 1, lands in field
  // 2 and field 1 becomes null.
  for (const char *text : {"a", "c"}) sink.OnCellText(text);
  sink.OnBreak(SO_BREAK_RECORD, 4000);
  for (const char *text : {"1", "2", "3", "4"}) sink.OnCellText(text);
  sink.OnBreak(SO_BREAK_RECORD, 5000);
  sink.OnCellTextFirst("lo", 2, 1);
  sink.OnCellTextNext("ng", 2, 0);
  sink.OnCellText("x");
  sink.OnCellText("beyond");  // field 4 of four: dropped, and no null for field 3 counted with it
  sink.OnBreak(SO_BREAK_RECORD, 6000);
  EXPECT_EQ(consumer.rows, (std::vector<std::vector<Value>>{{"a", std::nullopt, "c", std::nullopt},
                                                            {"1", "2", "3", "4"},
                                                            {"long", std::nullopt, "x", std::nullopt}}));
  // The first row ends at field 2, which makes 3 cells. The last counts 4, because beyond, meant
  // for field 4, leaves a null in field 3 before it is dropped.
  EXPECT_EQ(consumer.cellCounts, (std::vector<size_t>{3, 4, 4}));
  EXPECT_EQ(sink.droppedCells(), 1u);
}

}  // namespace
}  // namespace qadb::host
