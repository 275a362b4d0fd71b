// The older layout's name scan steps over bytes it has read before instead of reading them once
// per continuation block. These tests hold it to the plain scan, byte by byte as the format
// describes it, on chains of name blocks made to be awkward: random lengths and used lengths,
// bytes drawn mostly from the marker's own values, some real entries, blocks overlapping each
// other's scans. The field list must be the same name for name, and the field count the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "database_builder.h"
#include "filter/instance.h"
#include "qaformat/layout.h"
#include "recording_host.h"

namespace qadb {
namespace {

using builder::BlockPlace;
using builder::Build;
using builder::BuiltDatabase;
using builder::DatabasePlan;
using builder::FieldPlan;
using builder::Layout;
using testing::FilterSession;

constexpr uint16_t kEnd = 0xFFFF;

// The scan as the format describes it: every byte read, positions as the filter's stream keeps
// them (a read at the end of the data does not move on; a skip moves on from where it is).
class PlainScan {
 public:
  PlainScan(const std::vector<uint8_t> &bytes, uint32_t namePos) : bytes_(bytes), blockPos_(namePos) {
    Start();
  }

  // The next name, or false when the list ends.
  bool Next(std::string *name) {
    int matched = 0;
    for (;;) {
      uint16_t byte = Get();
      ++read_;
      if (matched == 0) {
        if (byte == 1) {
          matched = 1;
        } else if (byte == kEnd && !NextBlock()) {
          return false;
        }
        continue;
      }
      static constexpr uint16_t kMarker[] = {1, 0, 250};
      if (byte == kMarker[matched]) {
        ++matched;
      } else {
        matched = byte == 1 ? 1 : 0;
      }
      bool complete = matched == 3;
      if (read_ > used_) {
        if (!NextBlock()) return false;
        if (!complete) matched = 0;
      }
      if (complete) break;
    }
    uint32_t length = Get() & 0xFF;
    pos_ += qaformat::kNameEntrySkipped;
    uint32_t copied = length < 39 ? length : 39;
    name->clear();
    for (uint32_t i = 0; i < copied; ++i) name->push_back(static_cast<char>(Get() & 0xFF));
    pos_ += length - copied;
    read_ += 1 + qaformat::kNameEntrySkipped + length;
    // The host sees the name up to its first NUL.
    name->resize(std::string(name->c_str()).size());
    return true;
  }

 private:
  uint16_t At(uint64_t p) const { return p < bytes_.size() ? bytes_[static_cast<size_t>(p)] : kEnd; }
  uint16_t Get() {
    if (pos_ >= bytes_.size()) return kEnd;
    return bytes_[static_cast<size_t>(pos_++)];
  }
  int16_t Word(uint64_t p) const {
    return static_cast<int16_t>((At(p) & 0xFF) | (At(p + 1) & 0xFF) << 8 | (At(p + 1) == kEnd ? 0xFF00 : 0));
  }
  void Start() {
    used_ = Word(blockPos_ + qaformat::kBlockUsedPos);
    pos_ = blockPos_ + qaformat::kOlderNameScanPos;
    read_ = 0;
  }
  // The block right after the current one, if it is a name block: both headers must not end the
  // chain (a length of at most 0, a kind byte past the end of the data).
  bool NextBlock() {
    int16_t length = Word(blockPos_ + qaformat::kBlockLengthPos);
    if (length <= 0 || At(blockPos_ + qaformat::kBlockKindPos) == kEnd) return false;
    uint64_t next = blockPos_ + static_cast<uint64_t>(length);
    if (Word(next + qaformat::kBlockLengthPos) <= 0 || At(next + qaformat::kBlockKindPos) == kEnd)
      return false;
    if (At(next + qaformat::kBlockKindPos) != qaformat::kOlderNameKind || At(next) < qaformat::kMinNameClass)
      return false;
    blockPos_ = next;
    Start();
    return true;
  }

  const std::vector<uint8_t> &bytes_;
  uint64_t blockPos_;
  uint64_t pos_ = 0;
  int16_t used_ = 0;
  int64_t read_ = 0;
};

// A byte for a name block's data: mostly the marker's values, so that attempts, restarts and
// complete markers are common.
uint8_t AwkwardByte(std::mt19937 &random) {
  static constexpr uint8_t kBytes[] = {1, 1, 1, 0, 0, 250, 250, 7, 'a', 'b'};
  return kBytes[random() % sizeof kBytes];
}

// The shapes of chain the rounds take turns at: mixed blocks; many tiny blocks whose used lengths
// reach far over the blocks after them, into a long stretch of awkward bytes; blocks dense with
// entries, so that markers complete just where a block's count passes its used length.
enum class Shape { kMixed, kOverlapping, kDenseEntries };

std::vector<uint8_t> NameBlockData(std::mt19937 &random, Shape shape) {
  std::vector<uint8_t> data;
  size_t size = shape == Shape::kOverlapping ? random() % 7
                : random() % 3 == 0          ? random() % 8
                                             : random() % 120;
  uint32_t entryOdds = shape == Shape::kDenseEntries ? 2 : 6;
  while (data.size() < size) {
    if (random() % entryOdds == 0) {
      // A real entry: the marker, a length, six bytes, the name.
      uint8_t length = static_cast<uint8_t>(random() % 12);
      for (uint8_t b : {uint8_t{1}, uint8_t{0}, uint8_t{250}, length}) data.push_back(b);
      data.insert(data.end(), 6, 0);
      for (uint8_t i = 0; i < length; ++i) data.push_back(static_cast<uint8_t>('A' + random() % 26));
    } else {
      data.push_back(AwkwardByte(random));
    }
  }
  return data;
}

TEST(OlderNameScan, GivesWhatReadingEveryByteGives) {
  std::mt19937 random(12345);
  int lists = 0;
  for (int round = 0; round < 20000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    DatabasePlan desc;
    desc.layout = Layout::Older;
    int fields = 1 + static_cast<int>(random() % 12);
    for (int k = 0; k < fields; ++k) {
      FieldPlan field = FieldPlan::Text("f" + std::to_string(k));
      if (random() % 7 == 0) field.Unnamed();
      desc.fields.push_back(field);
    }
    desc.records = {{{"x"}}};
    desc.omitFieldNames = true;
    const auto shape = static_cast<Shape>(round % 3);
    // The name block and its continuations after the record, so that they run on to the end.
    size_t blocks = 1 + random() % (shape == Shape::kOverlapping ? 150 : 40);
    for (size_t k = 0; k < blocks; ++k) {
      uint8_t blockClass = random() % 8 == 0 ? 3 : qaformat::kMinNameClass;
      uint8_t kind = random() % 10 == 0 ? 9 : qaformat::kOlderNameKind;
      if (k == 0) blockClass = qaformat::kMinNameClass, kind = qaformat::kOlderNameKind;
      desc.extraBlocks.push_back({blockClass, kind, NameBlockData(random, shape), BlockPlace::AtEnd});
    }
    if (shape == Shape::kOverlapping) {
      std::vector<uint8_t> tail;
      for (size_t k = 0; k < 1500; ++k) tail.push_back(AwkwardByte(random));
      desc.extraBlocks.push_back({0, 9, tail, BlockPlace::AtEnd});
    }
    BuiltDatabase db = Build(desc);
    // Used lengths that do not match the blocks: short, long, negative; and a file cut anywhere
    // in the last blocks.
    for (size_t k = 0; k < blocks; ++k) {
      uint32_t at = db.extraBlockPos[k] + qaformat::kBlockUsedPos;
      int pick = static_cast<int>(random() % 6);
      if (shape == Shape::kOverlapping && pick > 2) pick = 1;
      uint16_t used = pick == 0   ? static_cast<uint16_t>(random() % 20)
                      : pick == 1 ? static_cast<uint16_t>(random() % 2000)
                      : pick == 2 ? static_cast<uint16_t>(0x8000 + random() % 100)
                                  : static_cast<uint16_t>(db.bytes[at] | db.bytes[at + 1] << 8);
      db.bytes[at] = static_cast<uint8_t>(used);
      db.bytes[at + 1] = static_cast<uint8_t>(used >> 8);
    }
    if (random() % 3 == 0)
      db.bytes.resize(db.bytes.size() - random() % (db.bytes.size() - db.extraBlockPos[0]));

    FilterSession session(db.bytes);
    if (session.Open() != VW_OPEN_OK) continue;
    session.Section();
    std::vector<std::string> expected;
    PlainScan scan(db.bytes, db.extraBlockPos[0]);
    for (const FieldPlan &field : desc.fields) {
      std::string name;
      if (field.unnamed) {
        expected.emplace_back();
      } else if (scan.Next(&name)) {
        expected.push_back(name);
      } else {
        break;
      }
    }
    std::vector<std::string> got;
    for (const FieldInfo &field : session.host.Fields()) got.emplace_back(field.name);
    ASSERT_EQ(got, expected);
    EXPECT_EQ(session.instance->state.fieldCount, static_cast<int16_t>(expected.size()));
    ++lists;
  }
  EXPECT_GT(lists, 15000);
}

}  // namespace
}  // namespace qadb
