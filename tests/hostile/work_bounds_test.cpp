// Files made to make the filter work without end or far beyond their size: a chain that reaches
// the 32-bit end of the positions, older-layout name blocks whose bytes hold no marker, and a
// definition block that claims far more fields than it holds. Each session must end on its own
// with the host's work (bytes delivered) within the bound every session keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "database_builder.h"
#include "feature_database.h"
#include "hostile_session.h"
#include "qaformat/layout.h"

namespace qadb::hostile {
namespace {

using builder::Build;
using builder::BuiltDatabase;
using builder::DatabasePlan;
using builder::Layout;
using testing::MemoryIo;
using testing::MemoryIoOptions;
using testing::SoEvent;

// One block of `length` bytes: a header of the given class and kind, then zeros.
std::vector<uint8_t> BlockBytes(uint8_t blockClass, uint8_t kind, uint16_t length) {
  std::vector<uint8_t> block(length, 0);
  block[qaformat::kBlockClassPos] = blockClass;
  block[qaformat::kBlockLengthPos] = static_cast<uint8_t>(length & 0xFF);
  block[qaformat::kBlockLengthPos + 1] = static_cast<uint8_t>(length >> 8);
  block[qaformat::kBlockUsedPos] = static_cast<uint8_t>(length & 0xFF);
  block[qaformat::kBlockUsedPos + 1] = static_cast<uint8_t>(length >> 8);
  block[qaformat::kBlockKindPos] = kind;
  return block;
}

// Positions are 32-bit in the format: on a file of 5 GiB offered with 64-bit positioning, a chain
// of blocks reaches the top of the positions, where the next one would wrap to the start. The chain ends
// there, once, in the open's searches and in the record search alike.
TEST(WorkBounds, AChainThatReachesThe32BitEndEndsThere) {
  constexpr uint64_t kFiveGiB = uint64_t{5} << 30;
  // Blocks of a kind no search wants, from the end of the database to beyond 4 GiB. Their length
  // is a power of two, so a position that wrapped would land on a block of the same chain again.
  constexpr uint16_t kLength = 16384;
  const std::vector<uint8_t> skipped = BlockBytes(0, qaformat::kSkippedKind, kLength);
  const uint64_t blocksToTheTop = (uint64_t{1} << 32) / kLength + 1;
  struct Case {
    const char *name;
    bool withRecord;  // without one, the open's record search walks to the top
    bool position64;
  };
  for (const Case &c :
       {Case{"record search in the open", false, true}, Case{"sequential reading", true, true},
        Case{"sequential reading, 32-bit", true, false}}) {
    SCOPED_TRACE(c.name);
    DatabasePlan desc = TwoFieldPlan(Layout::Older);
    if (!c.withRecord) desc.records.clear();
    std::vector<uint8_t> bytes = Build(desc).bytes;
    MemoryIoOptions options = HostileOptions(bytes, {.position64 = c.position64});
    options.virtualSize = kFiveGiB;
    options.pattern = skipped;
    MemoryIo io(bytes, options);
    SessionResult result = RunSession(io);
    EXPECT_FALSE(result.runaway);
    if (!c.withRecord) {
      EXPECT_EQ(result.open, VW_OPEN_NOT_A_DATABASE);
    } else {
      ASSERT_EQ(result.open, VW_OPEN_OK);
      testing::RecordingHost host;
      host.events = result.events;
      EXPECT_EQ(host.Rows(), (std::vector<std::vector<std::string>>{{"Smith", "42"}}));
      EXPECT_EQ(host.Breaks().back(), std::make_pair(uint32_t{SO_BREAK_END_OF_DATA}, uint32_t{0}));
    }
    // Every block to the top read once: one buffer each.
    EXPECT_LE(io.counters().reads, static_cast<int>(blocksToTheTop + 100));
  }
}

// Older-layout name blocks followed by continuation blocks whose bytes hold no 1, so that no
// marker can start in them: every search for a name reads on to a 1 far away or to the end of the
// file, and every continuation block starts such a search again from inside the stretch the one
// before it read. About 8 MB of them are read about once, not once per block.
TEST(WorkBounds, NameBlocksWithoutMarkersAreScannedInLinearTime) {
  constexpr size_t kContinuations = 2000;
  constexpr uint16_t kBlockLength = 4096;
  for (bool oneAtTheEnd : {false, true}) {
    SCOPED_TRACE(oneAtTheEnd ? "a 1 in the last block" : "no 1 to the end of the file");
    DatabasePlan desc = MarkerFreeNameBlocksPlan(kContinuations, kBlockLength, oneAtTheEnd);
    std::vector<uint8_t> bytes = Build(desc).bytes;
    ASSERT_GT(bytes.size(), 8'000'000u);
    MemoryIo io(bytes, HostileOptions(bytes));
    SessionResult result = RunSession(io);
    ExpectSessionRules(result, static_cast<uint8_t>(io.options().poison));
    ASSERT_EQ(result.open, VW_OPEN_OK);
    testing::RecordingHost host;
    host.events = result.events;
    EXPECT_TRUE(host.Fields().empty());  // no name found: the list ends at once
    EXPECT_LE(io.counters().bytesDelivered, 4 * bytes.size());
  }
}

// Short name blocks whose used lengths claim 32,767 bytes, one after the other: each block's scan
// reaches far over the blocks after it, into bytes where a 1 comes often but never a whole marker.
// Every block's scan is decided by the few bytes where its count passes its used length, so a
// block costs the host at most two buffers (its header, then those bytes), not the 16 buffers of
// the 32 KB its scan covers.
TEST(WorkBounds, NameBlocksWhoseScansOverlapAreReadAboutOnce) {
  constexpr size_t kBlocks = 3000;
  DatabasePlan desc = MarkerFreeNameBlocksPlan(kBlocks, 16, false);
  std::vector<uint8_t> tail(32000, 0);
  for (size_t k = 0; k < tail.size(); k += 97) tail[k] = 1;
  desc.extraBlocks.push_back({0, 9, tail, builder::BlockPlace::AtEnd});
  BuiltDatabase db = Build(desc);
  for (size_t k = 0; k <= kBlocks; ++k) {
    uint32_t at = db.extraBlockPos[k] + qaformat::kBlockUsedPos;
    db.bytes[at] = 0xFF;
    db.bytes[at + 1] = 0x7F;
  }
  MemoryIo io(db.bytes, HostileOptions(db.bytes));
  SessionResult result = RunSession(io);
  ExpectSessionRules(result, static_cast<uint8_t>(io.options().poison));
  ASSERT_EQ(result.open, VW_OPEN_OK);
  constexpr uint64_t kDefaultBuffer = 2048;
  EXPECT_LE(io.counters().bytesDelivered, 2 * kDefaultBuffer * kBlocks + 4 * db.bytes.size());
}

// A definition block whose used length claims 0xFFFF while the block holds two definitions: the
// field count comes from the block's own length, so the one record gives two cells, not 2,047
// (or 2,184 in the older layout) cells read past the end of the file.
TEST(WorkBounds, TheFieldCountComesFromNoMoreThanTheDefinitionBlock) {
  for (Layout layout : {Layout::Older, Layout::Newer}) {
    SCOPED_TRACE(layout == Layout::Older ? "older" : "newer");
    std::vector<uint8_t> bytes = DefinitionsClaimingAllBytes(layout);
    SessionResult result = RunChecked(bytes);
    ASSERT_EQ(result.open, VW_OPEN_OK);
    size_t cells = 0;
    size_t delivered = 0;
    for (const SoEvent &e : result.events) {
      if (e.kind != SoEvent::kCellText && e.kind != SoEvent::kCellTextFirst &&
          e.kind != SoEvent::kCellTextNext)
        continue;
      if (e.kind != SoEvent::kCellTextNext) ++cells;
      delivered += e.text.size();
    }
    EXPECT_EQ(cells, 2u);
    EXPECT_LE(delivered, bytes.size());
  }
}

}  // namespace
}  // namespace qadb::hostile
