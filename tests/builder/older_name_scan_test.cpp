// The older layout's names are found by a marker scan that only notices the end of a name block after
// a marker attempt. These tests run that scan, step by step as the filter does it, over the builder's
// output and expect every name back, across continuation blocks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "database_builder.h"

namespace qadb::builder {
namespace {

constexpr int kEndOfData = 0xFFFF;

class NameScan {
 public:
  NameScan(const std::vector<uint8_t> &bytes, uint32_t namePos) : bytes_(bytes), blockPos_(namePos) {
    EnterBlock();
  }

  // The next name, or nothing when the list ends (no continuation block, or the end of the data).
  std::optional<std::string> Next() {
    int c = Get();
    for (;;) {
      while (c != 1) {
        if (c == kEndOfData) return std::nullopt;
        c = Get();
      }
      const int second = Get();
      int next = second;
      bool complete = false;
      if (second == 0) {
        next = Get();
        complete = next == 250;
      }
      if (static_cast<int16_t>(count_) > static_cast<int16_t>(used_)) {
        // A marker completed past the used length has no settled meaning: the builder never writes one.
        EXPECT_FALSE(complete) << "marker ends past the used length of the block at " << blockPos_;
        if (!MoveToContinuation()) return std::nullopt;
        c = Get();
        continue;
      }
      if (complete) break;
      c = next;
    }
    const int length = Get();
    pos_ += 6;
    count_ += 6;
    std::string name;
    for (int i = 0; i < length; ++i) name.push_back(static_cast<char>(Get()));
    return name;
  }

 private:
  int Get() {
    ++count_;
    return pos_ < bytes_.size() ? bytes_[pos_++] : (++pos_, kEndOfData);
  }
  unsigned U16(size_t pos) const { return bytes_.at(pos) | (bytes_.at(pos + 1) << 8); }
  void EnterBlock() {
    used_ = U16(blockPos_ + 6);
    pos_ = blockPos_ + 8;
    count_ = 0;
  }
  bool MoveToContinuation() {
    const size_t next = blockPos_ + U16(blockPos_ + 4);
    if (next + 11 > bytes_.size() || bytes_[next + 10] != 2 || bytes_[next] < 8) return false;
    blockPos_ = next;
    EnterBlock();
    return true;
  }

  const std::vector<uint8_t> &bytes_;
  size_t blockPos_;
  size_t pos_ = 0;
  unsigned used_ = 0, count_ = 0;
};

std::vector<std::string> ScanNames(const DatabasePlan &desc, const BuiltDatabase &built) {
  NameScan scan(built.bytes, built.fieldNamePos);
  std::vector<std::string> names;
  for (const FieldPlan &field : desc.fields) {
    if (field.unnamed) {
      names.emplace_back();
      continue;
    }
    std::optional<std::string> name = scan.Next();
    if (!name) break;
    names.push_back(*name);
  }
  return names;
}

std::vector<std::string> Names(const DatabasePlan &desc) {
  std::vector<std::string> names;
  for (const FieldPlan &field : desc.fields) names.push_back(field.unnamed ? "" : field.name);
  return names;
}

// Names that look like parts of a marker, lengths that look like one, an empty name and an unnamed field.
DatabasePlan TrickyFields() {
  DatabasePlan desc;
  desc.fields = {FieldPlan::Text("First"),
                 FieldPlan::Text(std::string("\x01\x00\xFA", 3)),
                 FieldPlan::Number("", 2, false).Unnamed(),
                 FieldPlan::Text(""),
                 FieldPlan::Text(std::string(250, 'w')),
                 FieldPlan::Text(std::string("a\x01", 2)),
                 FieldPlan::Date("Last")};
  desc.records = {{{"x"}}};
  return desc;
}

TEST(OlderNameScan, ReadsEveryNameBackWhateverTheSplit) {
  for (size_t perBlock : {0, 1, 2, 3, 6}) {
    SCOPED_TRACE("namesPerBlock " + std::to_string(perBlock));
    DatabasePlan desc = TrickyFields();
    desc.namesPerBlock = perBlock;
    // A block a search must skip right after the names: the scan must not read into it.
    desc.extraBlocks.push_back(
        {8, 2, {1, 0, 250, 3, 0, 0, 0, 0, 0, 0, 'b', 'a', 'd'}, BlockPlace::BeforeRecords});
    const BuiltDatabase built = Build(desc);
    EXPECT_EQ(ScanNames(desc, built), Names(desc));
    const size_t named = desc.fields.size() - 1;
    const size_t blocks = perBlock == 0 ? 1 : (named + perBlock - 1) / perBlock;
    EXPECT_EQ(built.nameContinuationPos.size(), blocks - 1);
  }
}

TEST(OlderNameScan, ContinuationBlocksFollowDirectlyAndHoldTheirShare) {
  DatabasePlan desc;
  desc.fields = {FieldPlan::Text("A"), FieldPlan::Text("BB"), FieldPlan::Text("CCC")};
  desc.namesPerBlock = 2;
  const BuiltDatabase built = Build(desc);
  const std::vector<uint8_t> &b = built.bytes;
  const uint32_t first = built.fieldNamePos;
  ASSERT_EQ(built.nameContinuationPos.size(), 1u);
  const uint32_t second = built.nameContinuationPos[0];
  EXPECT_EQ(first + (b[first + 4] | (b[first + 5] << 8)), second);
  // Used lengths end at the last entry: 11 + (10 + 1) + (10 + 2), and 11 + (10 + 3).
  EXPECT_EQ(b[first + 6] | (b[first + 7] << 8), 34);
  EXPECT_EQ(b[second + 6] | (b[second + 7] << 8), 24);
  const std::vector<uint8_t> entry(b.begin() + second + 11, b.begin() + second + 24);
  EXPECT_EQ(entry, (std::vector<uint8_t>{1, 0, 250, 3, 0, 0, 0, 0, 0, 0, 'C', 'C', 'C'}));
  for (uint32_t block : {first, second}) {
    EXPECT_EQ(b[block], 8);
    EXPECT_EQ(b[block + 8], 0);
    EXPECT_EQ(b[block + 9], 0);
    EXPECT_EQ(b[block + 10], 2);
  }
}

}  // namespace
}  // namespace qadb::builder
