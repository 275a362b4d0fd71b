// Reading records end to end: every type, many fields, skip flags, stopping and continuing,
// direct reads, and the breaks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database_builder.h"
#include "filter/instance.h"
#include "recording_host.h"

namespace {

using qadb::builder::Build;
using qadb::builder::BuildDatabase;
using qadb::builder::DatabasePlan;
using qadb::builder::FieldPlan;
using qadb::builder::Layout;
using qadb::builder::RecordPlan;
using qadb::testing::FilterSession;
using qadb::testing::SoEvent;
using Rows = std::vector<std::vector<std::string>>;
using Breaks = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr Layout kLayouts[] = {Layout::Older, Layout::Newer};

DatabasePlan EveryType(Layout layout) {
  DatabasePlan desc;
  desc.layout = layout;
  desc.fields = {FieldPlan::Text("Name"),
                 FieldPlan::Number("Qty", 2, true),
                 FieldPlan::Money("Amount", true),
                 FieldPlan::Date("Born"),
                 FieldPlan::Time("At"),
                 FieldPlan::Text3("Notes"),
                 FieldPlan::Number("Raw", -1, false)};
  desc.display.dateFormat = 1;
  desc.display.timeFormat = 1;
  desc.records = {
      RecordPlan{{"Ann", "1234.5", "1234567.891", "1994/03/07", "13:45", "note", "1.2.3"}},
      RecordPlan{{std::string(300, 'L'), "", "-12.50", "2004-11-25", "12:00", "", ""}},
      RecordPlan{{"A\xFF\x01Z", "7", "", "", "", "x"}},  // fewer values: the rest are empty
  };
  return desc;
}

const Rows kEveryTypeRows = {
    {"Ann", "1,234.50", "$1,234,567.89", "Mar 7, 1994", "1:45 pm", "note", "1.2.3"},
    {std::string(300, 'L'), "<null>", "-12.50", "Nov 25, 2004", "12:00 N", "", "<null>"},
    {"A  Z", "7.00", "<null>", "<null>", "<null>", "x", "<null>"},
};

// n fields; field i holds "v<i>", one or more records.
DatabasePlan ManyFields(Layout layout, int n, int records = 1) {
  DatabasePlan desc;
  desc.layout = layout;
  for (int i = 0; i < n; ++i) desc.fields.push_back(FieldPlan::Text("F" + std::to_string(i)));
  for (int r = 0; r < records; ++r) {
    RecordPlan record;
    for (int i = 0; i < n; ++i) record.values.push_back("v" + std::to_string(i) + "r" + std::to_string(r));
    desc.records.push_back(record);
  }
  return desc;
}

Breaks RecordBreaks(const std::vector<uint32_t> &positions) {
  Breaks breaks;
  for (uint32_t pos : positions) breaks.emplace_back(SO_BREAK_RECORD, pos);
  breaks.emplace_back(SO_BREAK_END_OF_DATA, 0);
  return breaks;
}

TEST(Records, EveryTypeInBothLayouts) {
  for (Layout layout : kLayouts) {
    SCOPED_TRACE(layout == Layout::Older ? "older" : "newer");
    auto built = Build(EveryType(layout));
    FilterSession session(built.bytes);
    ASSERT_EQ(session.Open(), VW_OPEN_OK);
    session.Section();
    session.host.Clear();
    EXPECT_EQ(session.Read(), 0u);
    EXPECT_EQ(session.host.Rows(), kEveryTypeRows);
    EXPECT_EQ(session.host.Breaks(), RecordBreaks(built.recordBlockPos));
    // The long text came in chunks of 128, 128 and 44; short texts in one chunk.
    std::vector<std::pair<uint32_t, uint32_t>> chunks;
    for (const SoEvent &e : session.host.events) {
      if (e.kind == SoEvent::kCellTextFirst || e.kind == SoEvent::kCellTextNext)
        chunks.emplace_back(e.a, e.b);
    }
    EXPECT_EQ(chunks,
              (std::vector<std::pair<uint32_t, uint32_t>>{{3, 0}, {128, 1}, {128, 1}, {44, 0}, {4, 0}}));
    EXPECT_EQ(session.instance->state.sequentialRead, 0u);
    EXPECT_EQ(session.instance->state.save.recordNumber, 2);
  }
}

TEST(Records, FieldsBeyond200UseTheFirstGroupsDescriptors) {
  for (Layout layout : kLayouts) {
    SCOPED_TRACE(layout == Layout::Older ? "older" : "newer");
    DatabasePlan desc = ManyFields(layout, 250, 2);
    // Field 0 is a number; field 200 is defined as text but, with no descriptor of its own, is
    // converted with field 0's.
    desc.fields[0] = FieldPlan::Number("F0", 1, false);
    desc.records[0].values[0] = "5";
    desc.records[0].values[200] = "12.34";
    auto built = Build(desc);
    FilterSession session(built.bytes);
    ASSERT_EQ(session.Open(), VW_OPEN_OK);
    session.Read();
    Rows rows = session.host.Rows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 250u);
    EXPECT_EQ(rows[0][0], "5.0");
    EXPECT_EQ(rows[0][200], "12.3");
    for (int i = 1; i < 250; ++i) {
      if (i == 200) continue;
      EXPECT_EQ(rows[0][i], "v" + std::to_string(i) + "r0") << i;
    }
    EXPECT_EQ(rows[1][249], "v249r1");
  }
}

TEST(Records, SkipFlagsDeliverEverySecondField) {
  for (int n : {7, 250, 401}) {
    SCOPED_TRACE(n);
    DatabasePlan desc = ManyFields(Layout::Newer, n, 2);
    desc.recordBlockFlagA = 0;
    desc.recordBlockFlagB = 1;
    desc.records[0].recordFlag = 1;  // skip in this record only
    FilterSession session(BuildDatabase(desc));
    ASSERT_EQ(session.Open(), VW_OPEN_OK);
    session.Read();
    Rows rows = session.host.Rows();
    ASSERT_EQ(rows.size(), 2u);
    // Indices 0, 2, 4, ...: each converter reads where the previous delivered field ended, so
    // the cells hold the stored data of fields 0, 1, 2, ... with the lengths of fields 0, 2, 4.
    ASSERT_EQ(rows[0].size(), static_cast<size_t>((n + 1) / 2));
    EXPECT_EQ(rows[0][0], "v0r0");
    EXPECT_EQ(rows[1].size(), static_cast<size_t>(n));
    EXPECT_EQ(rows[1][n - 1], "v" + std::to_string(n - 1) + "r1");
  }
}

TEST(Records, SkipNeedsAllThreeFlags) {
  struct Case {
    uint8_t flagA, flagB, recordFlag;
    size_t cells;
  };
  for (Case c : {Case{0, 1, 1, 3}, Case{1, 1, 1, 5}, Case{0, 0, 1, 5}, Case{0, 1, 0, 5}, Case{0, 1, 2, 5}}) {
    DatabasePlan desc = ManyFields(Layout::Older, 5);
    desc.recordBlockFlagA = c.flagA;
    desc.recordBlockFlagB = c.flagB;
    desc.records[0].recordFlag = c.recordFlag;
    FilterSession session(BuildDatabase(desc));
    ASSERT_EQ(session.Open(), VW_OPEN_OK);
    session.Read();
    EXPECT_EQ(session.host.Rows().at(0).size(), c.cells) << int{c.flagA} << int{c.flagB} << int{c.recordFlag};
  }
}

TEST(Records, OneRecordGivesBothBreaksAndKeepsTheLastAnswer) {
  auto built = Build(ManyFields(Layout::Older, 2));
  FilterSession session(built.bytes);
  ASSERT_EQ(session.Open(), VW_OPEN_OK);
  session.host.breakAnswer = [](uint32_t kind, uint32_t) { return kind == SO_BREAK_RECORD ? 1u : 0x10007u; };
  session.Read();
  EXPECT_EQ(session.host.Breaks(), RecordBreaks(built.recordBlockPos));
  EXPECT_EQ(session.instance->state.stopRequested, 7);  // 16 bits of the second answer
}

TEST(Records, StopsAtTheEndOfDataWhateverTheHostAnswers) {
  auto built = Build(ManyFields(Layout::Older, 3, 4));
  FilterSession session(built.bytes);
  ASSERT_EQ(session.Open(), VW_OPEN_OK);
  session.Read();  // every break answered with 0
  EXPECT_EQ(session.host.Rows().size(), 4u);
  EXPECT_EQ(session.host.Breaks(), RecordBreaks(built.recordBlockPos));
  EXPECT_EQ(session.instance->state.save.recordBlockPos, static_cast<uint32_t>(built.bytes.size()));
  // A further read after the end delivers no record, only the end of the data again.
  session.host.Clear();
  session.Read();
  EXPECT_TRUE(session.host.Rows().empty());
  EXPECT_EQ(session.host.Breaks(), (Breaks{{SO_BREAK_END_OF_DATA, 0}}));
}

TEST(Records, StopAfterKRecordsAndContinue) {
  auto built = Build(ManyFields(Layout::Newer, 3, 6));
  FilterSession session(built.bytes);
  ASSERT_EQ(session.Open(), VW_OPEN_OK);
  int seen = 0;
  session.host.breakAnswer = [&seen](uint32_t kind, uint32_t) {
    return kind == SO_BREAK_RECORD && ++seen == 2 ? 1u : 0u;
  };
  session.Read();
  ASSERT_EQ(session.host.Rows().size(), 2u);
  EXPECT_EQ(session.instance->state.save.recordNumber, 2);
  EXPECT_EQ(session.instance->state.save.recordBlockPos, built.recordBlockPos[2]);

  // Save the position, read on to the end, then come back and read the rest again.
  VwStreamTell(session.stream, session.instance);
  uint8_t saved[16];
  VwGetData(saved, session.instance);
  session.host.Clear();
  session.Read();
  Rows rest = session.host.Rows();
  ASSERT_EQ(rest.size(), 4u);
  EXPECT_EQ(rest[0][0], "v0r2");
  EXPECT_EQ(rest[3][2], "v2r5");

  // Read another record directly in between: the restored position still continues exactly.
  session.ReadRecord(built.recordBlockPos[0]);
  VwSetData(saved, session.instance);
  EXPECT_EQ(VwStreamSeek(session.stream, session.instance), 0u);
  session.host.Clear();
  session.Read();
  EXPECT_EQ(session.host.Rows(), rest);
}

// The host restores a saved position from inside its break routine, with or without seeking the
// stream back: the reading goes on at the restored record, read with its own block's flags.
TEST(Records, RestoreThePositionInsideABreak) {
  DatabasePlan desc = ManyFields(Layout::Newer, 3, 6);
  desc.records[2].blockFlagA = 0;  // record 2 skips a field, by its own block's flags
  desc.records[2].blockFlagB = 1;
  desc.records[2].recordFlag = 1;
  auto built = Build(desc);
  FilterSession plain(built.bytes);
  ASSERT_EQ(plain.Open(), VW_OPEN_OK);
  plain.Read();
  Rows all = plain.host.Rows();
  ASSERT_EQ(all.size(), 6u);
  Rows expected(all.begin(), all.begin() + 4);
  expected.insert(expected.end(), all.begin() + 2, all.end());

  for (bool seek : {true, false}) {
    SCOPED_TRACE(seek ? "VwSetData and VwStreamSeek" : "VwSetData alone");
    FilterSession session(built.bytes);
    ASSERT_EQ(session.Open(), VW_OPEN_OK);
    uint8_t saved[16];
    int seen = 0;
    session.host.breakAnswer = [&](uint32_t kind, uint32_t) {
      if (kind != SO_BREAK_RECORD) return 0u;
      if (++seen == 2) {  // the position of record 2, saved after record 1
        VwStreamTell(session.stream, session.instance);
        VwGetData(saved, session.instance);
      } else if (seen == 4) {  // and restored after record 3
        VwSetData(saved, session.instance);
        if (seek) {
          EXPECT_EQ(VwStreamSeek(session.stream, session.instance), 0u);
        }
      }
      return 0u;
    };
    session.Read();
    EXPECT_EQ(session.host.Rows(), expected);
  }
}

TEST(Records, DirectReadAtABlockPosition) {
  DatabasePlan desc = ManyFields(Layout::Older, 3, 3);
  desc.recordBlockFlagA = 0;
  desc.recordBlockFlagB = 1;
  desc.records[1].recordFlag = 1;
  auto built = Build(desc);
  FilterSession session(built.bytes);
  ASSERT_EQ(session.Open(), VW_OPEN_OK);
  session.host.breakAnswer = [](uint32_t, uint32_t value) { return value & 0xFF; };
  uint32_t answer = session.ReadRecord(built.recordBlockPos[2]);
  EXPECT_EQ(session.host.Rows(), (Rows{{"v0r2", "v1r2", "v2r2"}}));
  EXPECT_EQ(session.host.Breaks(), (Breaks{{SO_BREAK_RECORD, built.recordBlockPos[2]}}));
  EXPECT_EQ(answer, built.recordBlockPos[2] & 0xFF);
  // The record's own block flags apply.
  session.host.Clear();
  session.ReadRecord(built.recordBlockPos[1]);
  EXPECT_EQ(session.host.Rows(), (Rows{{"v0r1", "v1r1"}}));
  // A direct read does not advance the sequential position.
  EXPECT_EQ(session.instance->state.save.recordNumber, 0);
}

TEST(Records, ANullCellRoutineStillWalksEveryRecord) {
  auto built = Build(EveryType(Layout::Older));
  FilterSession session(built.bytes);
  ASSERT_EQ(session.Open(), VW_OPEN_OK);
  VwSetSoRtn(SO_CELL_TEXT, nullptr, session.instance);
  session.Read();
  EXPECT_EQ(session.host.Breaks(), RecordBreaks(built.recordBlockPos));
  for (const SoEvent &e : session.host.events) EXPECT_NE(e.kind, SoEvent::kCellText);
}

TEST(Records, ZeroFieldsDeliverOnlyBreaks) {
  auto built = Build(ManyFields(Layout::Older, 2, 2));
  // A definition block whose used length holds no definition.
  built.bytes[built.fieldDefPos + 6] = 11;
  built.bytes[built.fieldDefPos + 7] = 0;
  FilterSession session(built.bytes);
  ASSERT_EQ(session.Open(), VW_OPEN_OK);
  EXPECT_EQ(session.instance->state.fieldCount, 0);
  session.Section();
  session.Read();
  EXPECT_TRUE(session.host.Fields().empty());
  EXPECT_EQ(session.host.Rows(), (Rows{{}, {}}));
}

}  // namespace

// A host that takes whole records sees what one that takes cells sees, cell for cell and break
// for break, and the reading ends in the same state; the records that cannot go whole (a 0xFF,
// a NUL, a long text of type 3, a skipped field, a record across the buffer's end, a typed
// field) go cell by cell.
TEST(Records, WholeRecordsGiveWhatCellsGive) {
  struct Case {
    const char *name;
    DatabasePlan desc;
    int wholeAtLeast;  // records handed over whole, at least (-1: all of them)
    int wholeAtMost;
  };
  auto texts = [](std::vector<FieldPlan> fields, std::vector<std::vector<std::string>> records) {
    DatabasePlan desc;
    desc.layout = Layout::Newer;
    desc.fields = std::move(fields);
    for (auto &values : records) desc.records.push_back(RecordPlan{values});
    return desc;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"plain texts",
       texts({FieldPlan::Text("A"), FieldPlan::Text("B")}, {{"one", "two"},
                                                            {"", ""},
                                                            {std::string(128, 'x'), std::string(129, 'y')},
                                                            {std::string(300, 'L'), "z"}}),
       -1, -1});
  cases.push_back(
      {"text3 up to what a cell holds",
       texts({FieldPlan::Text3("A"), FieldPlan::Text("B")},
             {{std::string(251, 'a'), "b"}, {std::string(252, 'a'), "b"}, {"c", std::string(300, 'd')}}),
       1, 1});
  cases.push_back({"0xFF and NUL",
                   texts({FieldPlan::Text("A"), FieldPlan::Text3("B")},
                         {{"ok", "ok"}, {"A\xFF\x01Z", "x"}, {"x", std::string("a\0b", 3)}, {"\xFF", ""}}),
                   1, 1});
  cases.push_back({"many records across the buffer", ManyFields(Layout::Older, 9, 200), 150, 199});
  cases.push_back({"250 fields", ManyFields(Layout::Newer, 250, 3), 0, 3});
  cases.push_back({"every type", EveryType(Layout::Newer), 0, 0});
  DatabasePlan skipping = ManyFields(Layout::Newer, 7, 2);
  skipping.recordBlockFlagA = 0;
  skipping.recordBlockFlagB = 1;
  skipping.records[0].recordFlag = 1;
  cases.push_back({"a record that skips", skipping, 1, 1});

  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto built = Build(c.desc);
    FilterSession cells(built.bytes);
    FilterSession whole(built.bytes);
    whole.host.takesWholeRecords = true;
    whole.host.Register(whole.instance);
    for (FilterSession *session : {&cells, &whole}) {
      ASSERT_EQ(session->Open(), VW_OPEN_OK);
      session->Section();
      session->host.Clear();
      session->Read();
    }
    EXPECT_EQ(whole.host.Rows(), cells.host.Rows());
    EXPECT_EQ(whole.host.Breaks(), cells.host.Breaks());
    int handed = 0;
    for (const SoEvent &e : whole.host.events) handed += e.kind == SoEvent::kRecordCells;
    int records = static_cast<int>(c.desc.records.size());
    EXPECT_GE(handed, c.wholeAtLeast < 0 ? records : c.wholeAtLeast);
    EXPECT_LE(handed, c.wholeAtMost < 0 ? records : c.wholeAtMost);
    const FilterState &a = cells.instance->state;
    const FilterState &b = whole.instance->state;
    EXPECT_EQ(0, std::memcmp(&a.save, &b.save, sizeof a.save));
    EXPECT_EQ(StreamTell(cells.stream), StreamTell(whole.stream));
    EXPECT_EQ(a.currentField, b.currentField);
    EXPECT_EQ(a.fieldGroupBase, b.fieldGroupBase);
    EXPECT_EQ(cells.io.counters().reads, whole.io.counters().reads);
    EXPECT_EQ(cells.io.counters().seeks64 + cells.io.counters().seeks,
              whole.io.counters().seeks64 + whole.io.counters().seeks);
    // A direct read of a record gives the same as well.
    for (uint32_t pos : {built.recordBlockPos.back(), built.recordBlockPos.front()}) {
      cells.host.Clear();
      whole.host.Clear();
      cells.ReadRecord(pos);
      whole.ReadRecord(pos);
      EXPECT_EQ(whole.host.Rows(), cells.host.Rows());
    }
  }
}

// Registering SORecordCells takes no slot of the numbered table, and a later VwLocalUp clears it
// as it resets the others.
TEST(Records, WholeRecordRoutineIsApartFromTheTable) {
  FilterSession session(BuildDatabase(ManyFields(Layout::Newer, 3, 2)));
  session.host.takesWholeRecords = true;
  session.host.Register(session.instance);
  EXPECT_NE(session.instance->state.recordCells, nullptr);
  for (VwRoutine slot : session.instance->soRoutines) EXPECT_NE(slot, session.instance->state.recordCells);
  BufferedStream *again = nullptr;
  VwLocalUp(session.io.io(), &again, session.instance);
  EXPECT_EQ(session.instance->state.recordCells, nullptr);
  HostIo *back = nullptr;
  VwLocalDown(again, &back);
}
