// A whole session on a database with every feature, while the host's I/O object misbehaves:
// short reads, positions reported wrongly, and the n-th read or seek failing, for every n the
// session reaches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_builder.h"
#include "feature_database.h"
#include "hostile_session.h"

namespace qadb::hostile {
namespace {

using builder::BuildDatabase;
using builder::Layout;
using testing::MemoryIoOptions;
using testing::PositionReport;
using testing::RecordingHost;
using testing::SoEvent;

constexpr Layout kLayouts[] = {Layout::Older, Layout::Newer};

std::string LayoutName(Layout layout) { return layout == Layout::Older ? "older" : "newer"; }

// What a host would show: the field names and the rows of cells.
struct Delivered {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::pair<uint32_t, uint32_t>> breaks;
  bool operator==(const Delivered &) const = default;
};

Delivered Shown(const SessionResult &result) {
  RecordingHost host;
  host.events = result.events;
  Delivered shown;
  for (const FieldInfo &field : host.Fields()) shown.names.emplace_back(field.name);
  shown.rows = host.Rows();
  shown.breaks = host.Breaks();
  return shown;
}

// Short reads, 32-bit positioning and wrong position reports change how the filter talks to
// the host, never what it delivers.
TEST(HostFaults, ShortReadsAndOddPositionsDeliverTheSameAsAPlainHost) {
  struct Shape {
    const char *name;
    MemoryIoOptions options;
    PositionReport report;
  };
  const Shape shapes[] = {
      {"32-bit positioning", {.position64 = false}, PositionReport::kTrue},
      {"reads of 1 byte", {.maxReadBytes = 1}, PositionReport::kTrue},
      {"reads of 7 bytes, 32-bit", {.position64 = false, .maxReadBytes = 7}, PositionReport::kTrue},
      {"position one ahead", {}, PositionReport::kOneAhead},
      {"position one ahead, 32-bit", {.position64 = false}, PositionReport::kOneAhead},
      {"position beyond 4 GiB", {}, PositionReport::kAllBitsSet},
      {"position 0xFFFFFFFF, 32-bit, short reads",
       {.position64 = false, .maxReadBytes = 3},
       PositionReport::kAllBitsSet},
      {"tell fails", {}, PositionReport::kTellFails},
      {"tell fails, 32-bit", {.position64 = false}, PositionReport::kTellFails},
  };
  for (Layout layout : kLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    std::vector<uint8_t> bytes = BuildDatabase(EveryFeaturePlan(layout));
    SessionResult plain = RunChecked(bytes, {});
    ASSERT_EQ(plain.open, VW_OPEN_OK);
    Delivered expected = Shown(plain);
    ASSERT_EQ(expected.rows.size(), 3u);
    for (const Shape &shape : shapes) {
      SCOPED_TRACE(shape.name);
      SessionResult result = RunChecked(bytes, shape.options, shape.report);
      EXPECT_EQ(result.open, VW_OPEN_OK);
      EXPECT_TRUE(Shown(result) == expected);
    }
  }
}

// How many reads and seeks a session makes with these options and no failure.
testing::MemoryIoCounters CountCalls(const std::vector<uint8_t> &bytes, MemoryIoOptions options) {
  testing::MemoryIo io(bytes, HostileOptions(bytes, options));
  RunSession(io);
  return io.counters();
}

TEST(HostFaults, EveryReadAndEverySeekFailingInTurn) {
  const MemoryIoOptions bases[] = {{}, {.position64 = false}, {.maxReadBytes = 7}};
  for (Layout layout : kLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    std::vector<uint8_t> bytes = BuildDatabase(EveryFeaturePlan(layout));
    for (const MemoryIoOptions &base : bases) {
      SCOPED_TRACE(std::string(base.position64 ? "64" : "32") + "-bit, reads of at most " +
                   std::to_string(base.maxReadBytes));
      testing::MemoryIoCounters calls = CountCalls(bytes, base);
      ASSERT_GT(calls.reads, 0);
      for (int n = 0; n <= calls.reads; ++n) {
        SCOPED_TRACE("read " + std::to_string(n) + " fails");
        MemoryIoOptions options = base;
        options.failReadAt = n;
        RunChecked(bytes, options);
        if (::testing::Test::HasFailure()) return;
      }
      int seeks = calls.seeks + calls.seeks64;
      for (int n = 0; n <= seeks; ++n) {
        SCOPED_TRACE("seek " + std::to_string(n) + " fails");
        MemoryIoOptions options = base;
        options.failSeekAt = n;
        RunChecked(bytes, options);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(HostFaults, EverySeekFailing) {
  for (Layout layout : kLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    std::vector<uint8_t> bytes = BuildDatabase(EveryFeaturePlan(layout));
    for (bool position64 : {true, false}) {
      SessionResult result = RunChecked(bytes, {.position64 = position64, .failAllSeeks = true});
      // The host never reaches a block, so nothing is read and the chain ends at once.
      EXPECT_EQ(result.open, VW_OPEN_NOT_A_DATABASE);
    }
  }
}

}  // namespace
}  // namespace qadb::hostile
