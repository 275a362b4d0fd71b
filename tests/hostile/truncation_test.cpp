// A database with every feature, cut at every length and with bytes of its describing blocks
// changed at every position: every such file opens with 0 or 10 and, when it opens, reads to an
// end-of-data break without delivering a byte from outside the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "database_builder.h"
#include "feature_database.h"
#include "hostile_session.h"

namespace qadb::hostile {
namespace {

using builder::Build;
using builder::BuiltDatabase;
using builder::Layout;

constexpr Layout kLayouts[] = {Layout::Older, Layout::Newer};

std::string LayoutName(Layout layout) { return layout == Layout::Older ? "older" : "newer"; }

TEST(Truncation, EveryLengthOpensWithZeroOrTenAndReadsToAnEnd) {
  for (Layout layout : kLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    BuiltDatabase db = Build(EveryFeaturePlan(layout));
    const std::vector<uint8_t> &whole = db.bytes;
    SessionResult complete = RunChecked(whole);
    ASSERT_EQ(complete.open, VW_OPEN_OK);
    // The chain needs the first record block's kind byte (header byte 10) to open.
    const size_t shortestOpening = db.recordBlockPos.front() + 11;
    for (size_t length = 0; length <= whole.size(); ++length) {
      SCOPED_TRACE("cut at " + std::to_string(length));
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      SessionResult result = RunChecked(cut);
      EXPECT_EQ(result.open, length < shortestOpening ? VW_OPEN_NOT_A_DATABASE : VW_OPEN_OK);
      if (::testing::Test::HasFailure()) return;  // one cut is enough to see the fault
    }
  }
}

// The structure, header, field-definition and field-name blocks (with the older layout's
// continuations): the positions every open reads from.
std::vector<uint32_t> DescribingBlocks(const BuiltDatabase &db) {
  std::vector<uint32_t> blocks = {db.structurePos, db.headerPos, db.fieldDefPos, db.fieldNamePos};
  blocks.insert(blocks.end(), db.nameContinuationPos.begin(), db.nameContinuationPos.end());
  return blocks;
}

uint32_t BlockLength(const std::vector<uint8_t> &bytes, uint32_t pos) {
  return static_cast<uint32_t>(bytes[pos + 4] | bytes[pos + 5] << 8);
}

TEST(Truncation, ChangedBytesInTheDescribingBlocks) {
  // Each change at each position: all bits, the lowest bit, the highest bit, zero, 0xFF.
  struct Change {
    const char *name;
    uint8_t (*apply)(uint8_t);
  };
  const Change changes[] = {
      {"invert", [](uint8_t b) { return static_cast<uint8_t>(~b); }},
      {"low bit", [](uint8_t b) { return static_cast<uint8_t>(b ^ 0x01); }},
      {"high bit", [](uint8_t b) { return static_cast<uint8_t>(b ^ 0x80); }},
      {"zero", [](uint8_t) { return uint8_t{0}; }},
      {"0xFF", [](uint8_t) { return uint8_t{0xFF}; }},
  };
  for (Layout layout : kLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    BuiltDatabase db = Build(EveryFeaturePlan(layout));
    for (uint32_t block : DescribingBlocks(db)) {
      uint32_t end = block + BlockLength(db.bytes, block);
      ASSERT_LE(end, db.bytes.size());
      for (uint32_t pos = block; pos < end; ++pos) {
        for (const Change &change : changes) {
          std::vector<uint8_t> changed = db.bytes;
          changed[pos] = change.apply(changed[pos]);
          SCOPED_TRACE(std::string(change.name) + " at " + std::to_string(pos));
          RunChecked(changed);
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qadb::hostile
