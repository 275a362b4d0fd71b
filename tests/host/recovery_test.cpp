// Recovery against databases the builder makes and damages as old media do: a sector of zeros,
// a header's length overwritten, a stretch of random bytes, a cut at a block boundary, two files
// run together, noise after the end. Each time the records read with recovery must be exactly
// those whose blocks are intact, in file order, the recovered ones marked with their position.
// And noise after a database's describing blocks must give no record at all.
#include "host/database/recovery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "builder/database_builder.h"
#include "feature_database.h"
#include "host/database/database_schema.h"
#include "host/filter/database_reader.h"
#include "host/filter/filter_library.h"
#include "host/filter/recovered_reading.h"
#include "host/values/value_check.h"

namespace qadb::host {
namespace {

struct Row {
  std::vector<std::string> cells;
  std::optional<std::string> mark;
  bool operator==(const Row &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Row &row) {
  for (const std::string &cell : row.cells) out << cell << ",";
  return out << (row.mark ? *row.mark : "(chain)");
}

// What two lists of rows do not share, for a failure to show.
std::string Difference(const std::vector<Row> &got, const std::vector<Row> &expected) {
  std::string text;
  for (const Row &row : got) {
    if (std::find(expected.begin(), expected.end(), row) == expected.end())
      text += "unexpected: " + ::testing::PrintToString(row) + "\n";
  }
  for (const Row &row : expected) {
    if (std::find(got.begin(), got.end(), row) == got.end())
      text += "missing: " + ::testing::PrintToString(row) + "\n";
  }
  return text;
}

class Rows : public TableStage {
 public:
  void OnFields(const std::vector<Field> &fields) override { fields_ = fields.size(); }
  void OnCell(size_t index, const Cell &cell) override {
    if (index + 1 < fields_) {
      row_.cells.emplace_back(cell.text());
    } else if (!cell.null) {
      row_.mark = std::string(cell.text());
    }
  }
  bool OnRowEnd(size_t, uint32_t) override {
    rows.push_back(std::move(row_));
    row_ = {};
    return true;
  }
  std::vector<Row> rows;

 private:
  size_t fields_ = 0;
  Row row_;
};

// Orders rows by their record's place in the plan.
struct ByPosition {
  explicit ByPosition(const builder::DatabasePlan &plan) : plan_(&plan) {}
  bool operator()(const Row &a, const Row &b) const { return Place(a) < Place(b); }
  long Place(const Row &row) const {
    auto k = std::find_if(plan_->records.begin(), plan_->records.end(),
                          [&](const builder::RecordPlan &r) { return r.values == row.cells; });
    return k - plan_->records.begin();
  }
  const builder::DatabasePlan *plan_;
};

struct Recovered {
  bool opened = false;
  std::vector<Row> rows;
  RecoveryMap map;
  ChainReport chain;
};

class Recovery : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Error error;
    library_ = FilterLibrary::Load(QAFILTER_PATH, &error).release();
    ASSERT_NE(library_, nullptr) << error.detail;
  }
  void SetUp() override {
    std::filesystem::create_directories(dir_);
    built_ = builder::Build(Plan(150, 0));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Fields of varied length, the last a date in every record, so a record whose end is damaged
  // no longer reads as its types.
  static builder::DatabasePlan Plan(int records, int seed) {
    builder::DatabasePlan plan;
    plan.fields = {builder::FieldPlan::Text("Name"), builder::FieldPlan::Text("City"),
                   builder::FieldPlan::Number("Qty", 0, false), builder::FieldPlan::Date("When")};
    const char *cities[] = {"Oslo", "Bergen", "Trondheim", "Stavanger", "Tromsø"};
    for (int i = 0; i < records; ++i) {
      int n = i + seed;
      plan.records.push_back({{"person " + std::to_string(n) + std::string(static_cast<size_t>(n % 9), 'x'),
                               cities[n % 5], std::to_string(n * 7 % 1000 + 1),
                               std::to_string(1900 + n % 100) + "/0" + std::to_string(1 + n % 9) + "/1" +
                                   std::to_string(n % 10)}});
    }
    return plan;
  }

  Recovered Read(const std::vector<uint8_t> &bytes) {
    std::string path = dir_ + "/db.qadb";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Recovered result;
    DatabaseReader reader(*library_);
    Error error;
    if (!reader.Open(path, &error, ValueMode::kStored)) return result;
    result.opened = true;
    TypedValueCheck check(reader.schema());
    reader.SetValueCheck(&check);
    Rows rows;
    RecoveredMark mark(rows);
    reader.SetConsumer(&mark);
    reader.ReadFields();
    result.chain = reader.CheckChain();
    result.map = reader.MapRecovery(result.chain);
    mark.SetMap(&result.map);
    EXPECT_TRUE(ReadMappedRecords(reader, result.map, mark));
    result.rows = std::move(rows.rows);
    return result;
  }

  // The records of `built` whose blocks are intact in `damaged` (every byte the reader reads of
  // them, all but the class byte and the three unused ones after it, as built), marked with their
  // position (plus `shift`) when `marked` says so.
  template <typename Marked>
  static std::vector<Row> Intact(const builder::BuiltDatabase &built, const builder::DatabasePlan &plan,
                                 const std::vector<uint8_t> &damaged, Marked marked, uint64_t shift = 0) {
    std::vector<Row> rows;
    for (size_t k = 0; k < built.recordBlockPos.size(); ++k) {
      size_t start = built.recordBlockPos[k];
      size_t next = k + 1 < built.recordBlockPos.size() ? built.recordBlockPos[k + 1] : built.bytes.size();
      if (next + shift > damaged.size() ||
          !std::equal(built.bytes.begin() + static_cast<long>(start + 4),
                      built.bytes.begin() + static_cast<long>(next),
                      damaged.begin() + static_cast<long>(start + 4 + shift)))
        continue;
      Row row{plan.records[k].values, std::nullopt};
      if (marked(start)) row.mark = std::to_string(start + shift);
      rows.push_back(row);
    }
    return rows;
  }

  static FilterLibrary *library_;
  std::string dir_ = std::filesystem::temp_directory_path() / ("recovery_" + std::to_string(getpid()));
  builder::BuiltDatabase built_;
};

FilterLibrary *Recovery::library_ = nullptr;

TEST_F(Recovery, AWholeDatabaseGivesItsRecordsUnmarkedAndNothingElse) {
  for (const builder::DatabasePlan &plan : {Plan(150, 0), hostile::EveryFeaturePlan(builder::Layout::Older),
                                            hostile::EveryFeaturePlan(builder::Layout::Newer)}) {
    for (bool endMark : {false, true}) {
      builder::DatabasePlan copy = plan;
      copy.endWithZeroLengthBlock = endMark;
      builder::BuiltDatabase built = builder::Build(copy);
      Recovered got = Read(built.bytes);
      ASSERT_TRUE(got.opened);
      EXPECT_TRUE(got.chain.whole()) << got.chain.damage.front().what;
      EXPECT_EQ(got.map.recovered(), 0u);
      EXPECT_TRUE(got.map.skipped.empty());
      EXPECT_TRUE(got.map.leftOut.empty());
      EXPECT_EQ(got.rows.size(), copy.records.size());
      for (const Row &row : got.rows) EXPECT_FALSE(row.mark) << row;
    }
  }
}

TEST_F(Recovery, ASectorOfZerosAnywhereInTheRecordsLosesOnlyTheRecordsItTouches) {
  builder::DatabasePlan plan = Plan(150, 0);
  uint64_t size = built_.bytes.size();
  int tried = 0;
  for (uint64_t at = (built_.recordBlockPos.front() + 511) / 512 * 512; at < size; at += 512) {
    SCOPED_TRACE("zeros at byte " + std::to_string(at));
    std::vector<uint8_t> bytes = built_.bytes;
    uint64_t end = std::min<uint64_t>(at + 512, size);
    std::fill(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(end), 0);
    Recovered got = Read(bytes);
    ASSERT_TRUE(got.opened);
    std::vector<Row> expected = Intact(built_, plan, bytes, [&](uint64_t pos) { return pos >= at; });
    EXPECT_TRUE(got.rows == expected) << Difference(got.rows, expected);
    if (end < size) {
      EXPECT_FALSE(got.chain.whole());  // without recovery, damage: records lie beyond the chain's end
      EXPECT_GT(got.chain.recordsBeyond, 0u);
      ASSERT_FALSE(got.map.skipped.empty());
      EXPECT_LE(got.map.skipped.front().from, end);
    }
    ++tried;
  }
  EXPECT_GT(tried, 10);
}

TEST_F(Recovery, AHeaderLengthOverwrittenLosesThatRecordOrNone) {
  builder::DatabasePlan plan = Plan(150, 0);
  const std::vector<uint32_t> &pos = built_.recordBlockPos;
  // From the second record: a chain that reaches no record is one the filter does not open.
  for (size_t k = 1; k < pos.size(); ++k) {
    for (uint16_t length : {uint16_t{0}, uint16_t{0x8000}, uint16_t{0xFFFF}}) {
      SCOPED_TRACE("record " + std::to_string(k) + ", length " + std::to_string(length));
      std::vector<uint8_t> bytes = built_.bytes;
      bytes[pos[k] + 4] = static_cast<uint8_t>(length);
      bytes[pos[k] + 5] = static_cast<uint8_t>(length >> 8);
      Recovered got = Read(bytes);
      ASSERT_TRUE(got.opened);
      // The block's own bytes are whole but its length: it is not taken as a record block.
      EXPECT_EQ(got.rows, Intact(built_, plan, bytes, [&](uint64_t p) { return p > pos[k]; }));
    }
    // A length that passes over the next records to a later block: they are found outside the
    // chain, and the chain goes on.
    if (k + 3 < pos.size()) {
      SCOPED_TRACE("record " + std::to_string(k) + " reaching over two records");
      std::vector<uint8_t> bytes = built_.bytes;
      uint32_t length = pos[k + 3] - pos[k];
      bytes[pos[k] + 4] = static_cast<uint8_t>(length);
      bytes[pos[k] + 5] = static_cast<uint8_t>(length >> 8);
      Recovered got = Read(bytes);
      EXPECT_TRUE(got.chain.whole());
      EXPECT_EQ(got.rows,
                Intact(built_, plan, built_.bytes, [&](uint64_t p) { return p > pos[k] && p < pos[k + 3]; }));
      EXPECT_EQ(got.map.Found(RecordOrigin::kOutsideChain), 2u);
    }
  }
}

TEST_F(Recovery, AStretchOfRandomBytesLosesOnlyTheRecordsItTouches) {
  builder::DatabasePlan plan = Plan(150, 0);
  std::mt19937 random(26);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<uint8_t> bytes = built_.bytes;
    // From inside a block header on, so that every record it touches has lost some of its header:
    // random bytes inside a record's values alone leave its header and the chain as they were, and
    // values that still read as their types (a digit for a digit) cannot be told from the stored.
    // Not the first record's: a chain that reaches no record is one the filter does not open.
    uint32_t block = built_.recordBlockPos[1 + random() % (built_.recordBlockPos.size() - 1)];
    uint64_t at = block + 4 + random() % 7;
    uint64_t end = std::min<uint64_t>(at + 1 + random() % 1500, bytes.size());
    SCOPED_TRACE("random bytes from " + std::to_string(at) + " to " + std::to_string(end));
    for (uint64_t i = at; i < end; ++i) bytes[i] = static_cast<uint8_t>(random());
    Recovered got = Read(bytes);
    ASSERT_TRUE(got.opened);
    // Which records the chain still reaches depends on what the random bytes send it to; the
    // records are the intact ones all the same, each marked (when it is) with its own position.
    // A block whose length alone was hit holds its record whole: found or not, as the new length
    // fits the file or not.
    std::vector<Row> strict = Intact(built_, plan, bytes, [](uint64_t) { return false; });
    std::vector<uint8_t> lengthsKept = bytes;
    for (uint32_t pos : built_.recordBlockPos) {
      for (uint32_t i = 4; i < 6; ++i) lengthsKept[pos + i] = built_.bytes[pos + i];
    }
    std::vector<Row> lenient = Intact(built_, plan, lengthsKept, [](uint64_t) { return false; });
    std::vector<Row> unmarked;
    for (const Row &row : got.rows) {
      unmarked.push_back({row.cells, std::nullopt});
      if (row.mark) {
        auto k = std::find_if(plan.records.begin(), plan.records.end(),
                              [&](const builder::RecordPlan &r) { return r.values == row.cells; });
        ASSERT_NE(k, plan.records.end()) << row;
        EXPECT_EQ(*row.mark,
                  std::to_string(built_.recordBlockPos[static_cast<size_t>(k - plan.records.begin())]));
      }
    }
    EXPECT_TRUE(
        std::includes(lenient.begin(), lenient.end(), unmarked.begin(), unmarked.end(), ByPosition(plan)))
        << Difference(unmarked, lenient);
    EXPECT_TRUE(
        std::includes(unmarked.begin(), unmarked.end(), strict.begin(), strict.end(), ByPosition(plan)))
        << Difference(unmarked, strict);
  }
}

TEST_F(Recovery, ACutAtABlockBoundaryGivesTheRecordsBeforeIt) {
  builder::DatabasePlan plan = Plan(150, 0);
  std::vector<uint32_t> cuts = {built_.structurePos, built_.headerPos, built_.fieldDefPos,
                                built_.fieldNamePos};
  cuts.insert(cuts.end(), built_.recordBlockPos.begin(), built_.recordBlockPos.end());
  for (uint32_t cut : cuts) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    std::vector<uint8_t> bytes(built_.bytes.begin(), built_.bytes.begin() + cut);
    Recovered got = Read(bytes);
    if (cut <= built_.recordBlockPos.front()) {
      EXPECT_FALSE(got.opened);  // no record: not a database any reader opens
      continue;
    }
    ASSERT_TRUE(got.opened);
    EXPECT_EQ(got.rows, Intact(built_, plan, bytes, [](uint64_t) { return false; }));
    EXPECT_EQ(got.map.recovered(), 0u);
    EXPECT_TRUE(got.map.skipped.empty());
  }
}

TEST_F(Recovery, TwoDatabasesRunTogetherGiveBothTheSecondMarked) {
  builder::DatabasePlan secondPlan = Plan(60, 1000);
  builder::BuiltDatabase second = builder::Build(secondPlan);
  std::vector<uint8_t> bytes = built_.bytes;
  bytes.insert(bytes.end(), second.bytes.begin(), second.bytes.end());
  Recovered got = Read(bytes);
  ASSERT_TRUE(got.opened);
  std::vector<Row> expected = Intact(built_, Plan(150, 0), bytes, [](uint64_t) { return false; });
  std::vector<Row> after = Intact(
      second, secondPlan, bytes, [](uint64_t) { return true; }, built_.bytes.size());
  expected.insert(expected.end(), after.begin(), after.end());
  EXPECT_EQ(got.rows, expected);
  EXPECT_EQ(got.chain.recordsBeyond, 60u);
  ASSERT_EQ(got.map.skipped.size(), 1u);  // the second file's zeros and describing blocks
  EXPECT_EQ(got.map.skipped[0].from, built_.bytes.size());
  EXPECT_EQ(got.map.skipped[0].to, built_.bytes.size() + second.recordBlockPos.front());
}

TEST_F(Recovery, NoiseAfterTheEndGivesNoRecord) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<uint8_t> bytes = built_.bytes;
    for (int i = 0; i < 65536; ++i) bytes.push_back(static_cast<uint8_t>(random()));
    Recovered got = Read(bytes);
    ASSERT_TRUE(got.opened);
    EXPECT_EQ(got.rows, Intact(built_, Plan(150, 0), bytes, [](uint64_t) { return false; }));
    EXPECT_EQ(got.map.recovered(), 0u);
  }
}

TEST_F(Recovery, ARecordLeftInsideAnotherBlockIsFoundOutsideTheChain) {
  builder::DatabasePlan plan = Plan(3, 0);
  builder::BuiltDatabase donor = builder::Build(Plan(1, 500));
  uint32_t donorPos = donor.recordBlockPos.front();
  std::vector<uint8_t> old(donor.bytes.begin() + donorPos, donor.bytes.end());
  old.insert(old.begin(), 5, 0);  // the block's first byte not at the data's start
  plan.extraBlocks.push_back({0, qaformat::kSkippedKind, old, builder::BlockPlace::AfterFirstRecord});
  builder::BuiltDatabase built = builder::Build(plan);
  Recovered got = Read(built.bytes);
  ASSERT_TRUE(got.opened);
  EXPECT_TRUE(got.chain.whole());
  uint32_t hidden = built.extraBlockPos.front() + qaformat::kBlockHeaderSize + 5;
  std::vector<Row> expected = {{plan.records[0].values, std::nullopt},
                               {Plan(1, 500).records[0].values, std::to_string(hidden)},
                               {plan.records[1].values, std::nullopt},
                               {plan.records[2].values, std::nullopt}};
  EXPECT_EQ(got.rows, expected);
  EXPECT_EQ(got.map.Found(RecordOrigin::kOutsideChain), 1u);
}

// An in-memory file for the scan alone.
class Bytes : public ByteSource {
 public:
  explicit Bytes(const std::vector<uint8_t> &bytes) : bytes_(bytes) {}
  size_t ReadAt(uint64_t pos, void *to, size_t count) override {
    if (pos >= bytes_.size()) return 0;
    size_t n = std::min<size_t>(count, bytes_.size() - static_cast<size_t>(pos));
    std::memcpy(to, bytes_.data() + pos, n);
    return n;
  }

 private:
  const std::vector<uint8_t> &bytes_;
};

// False records in files of noise after a database's describing blocks, optionally with record
// block headers that look valid sprinkled in: `layout` also gives each such header a data offset
// and end offsets that fit the field list, so that only the values can tell.
struct Noise {
  int files = 0;
  uint64_t headers = 0;
  uint64_t falseRecords = 0;
};

Noise FalseRecords(const builder::DatabasePlan &plan, int files, int headersPerFile, bool layout) {
  builder::BuiltDatabase built = builder::Build(plan);
  std::vector<uint8_t> describing(built.bytes.begin(), built.bytes.begin() + built.recordBlockPos.front());
  Bytes schemaSource(built.bytes);
  DatabaseSchema schema;
  Error error;
  EXPECT_TRUE(ReadSchema(schemaSource, &schema, &error)) << error.detail;
  TypedValueCheck check(schema);
  size_t n = plan.fields.size();
  std::mt19937 random(2026);
  Noise noise;
  std::vector<uint8_t> bytes;
  for (int f = 0; f < files; ++f, ++noise.files) {
    bytes = describing;
    size_t size = 512 + random() % 8192;
    for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(random()));
    for (int h = 0; h < headersPerFile; ++h, ++noise.headers) {
      size_t at = describing.size() + random() % (size - 64);
      uint16_t length =
          static_cast<uint16_t>(std::min<size_t>(11 + 3 + 2 * n + random() % 200, bytes.size() - at));
      uint8_t *block = bytes.data() + at;
      block[4] = static_cast<uint8_t>(length);
      block[5] = static_cast<uint8_t>(length >> 8);
      block[6] = block[4];
      block[7] = block[5];
      block[10] = qaformat::kRecordKind;
      if (!layout || length < 14 + 2 * n) continue;
      uint16_t offset = static_cast<uint16_t>(qaformat::RecordDataOffset(n));
      block[12] = static_cast<uint8_t>(offset);
      block[13] = 0;
      uint16_t end = offset;
      for (size_t k = 0; k < n; ++k) {
        end = static_cast<uint16_t>(end + random() % std::max<uint32_t>(1, (length - 11u - end) / 2 + 1));
        block[14 + 2 * k] = static_cast<uint8_t>(end);
        block[15 + 2 * k] = static_cast<uint8_t>(end >> 8);
      }
    }
    Bytes source(bytes);
    RecordRule rule{bytes.size(), n, &check};
    RecoveryMap map = MapWholeFile(source, rule, {});
    noise.falseRecords += map.recovered();
  }
  return noise;
}

TEST(RecoveryNoise, TenThousandFilesOfNoiseGiveNoRecord) {
  builder::DatabasePlan plan;
  plan.fields = {builder::FieldPlan::Text("Name"), builder::FieldPlan::Text("City"),
                 builder::FieldPlan::Number("Qty", 0, false), builder::FieldPlan::Date("When")};
  plan.records = {{{"a", "b", "1", "1994/03/07"}}};
  EXPECT_EQ(FalseRecords(plan, 10000, 0, false).falseRecords, 0u);
  // Headers that look valid: the layout check alone turns them all away.
  EXPECT_EQ(FalseRecords(plan, 1000, 20, false).falseRecords, 0u);
}

// The rate of false records when the noise holds headers with a layout that fits the field list,
// so that only the values can tell: measured, for the README; a text field takes any bytes.
TEST(RecoveryNoise, FalseRecordsWithLayoutsThatFit) {
  struct Case {
    const char *name;
    std::vector<builder::FieldPlan> fields;
  } cases[] = {
      {"text, text, number, date",
       {builder::FieldPlan::Text("A"), builder::FieldPlan::Text("B"),
        builder::FieldPlan::Number("N", 0, false), builder::FieldPlan::Date("D")}},
      {"number, date, time",
       {builder::FieldPlan::Number("N", 2, false), builder::FieldPlan::Date("D"),
        builder::FieldPlan::Time("T")}},
      {"text only (4 fields)",
       {builder::FieldPlan::Text("A"), builder::FieldPlan::Text("B"), builder::FieldPlan::Text("C"),
        builder::FieldPlan::Text("D")}},
  };
  for (const Case &c : cases) {
    builder::DatabasePlan plan;
    plan.fields = c.fields;
    plan.records = {{}};
    Noise noise = FalseRecords(plan, 1000, 20, true);
    std::printf("false records, %s: %llu of %llu headers with a fitting layout\n", c.name,
                static_cast<unsigned long long>(noise.falseRecords),
                static_cast<unsigned long long>(noise.headers));
    if (std::string(c.name).find("text only") == std::string::npos) {
      EXPECT_LT(noise.falseRecords, noise.headers / 20);
    }
  }
}

}  // namespace
}  // namespace qadb::host
