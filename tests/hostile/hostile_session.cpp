/*
 * Runs the filter's entry points over a MemoryIo and turns what they did into gtest failures.
 * RunChecked joins the steps: HostileOptions picks the poison and the call limit, RunSession fills
 * a SessionResult, and ExpectSessionRules walks its events in call order.
 * ExpectWithinDeliveryBound then reads the counters the session left in the same MemoryIo. These
 * add up over its life, so a second session on one object would count against the first one's
 * bounds.
 */
#include "hostile_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qadb::hostile {

using testing::SoEvent;

SessionResult RunSession(testing::MemoryIo &io) {
  SessionResult result;
  testing::RecordingHost host;
  FilterInstance *instance = VwAllocProc();
  BufferedStream *stream = nullptr;
  VwLocalUp(io.io(), &stream, instance);
  host.Register(instance);
  FilterInfo info{};
  result.open = VwStreamOpen(stream, 0, 0, &info, instance);
  // After a failed open, section and read keep their initial 0, and ExpectSessionRules returns
  // before it looks at them.
  if (result.open == VW_OPEN_OK) {
    result.section = VwStreamSection(stream, instance);
    result.read = VwStreamRead(stream, instance);
  }
  HostIo *back = nullptr;
  VwLocalDown(stream, &back);
  VwFreeProc(instance);
  // Taken after the stream and instance are gone, so an SO call made during teardown is recorded
  // too and would break the rule that end of data comes last.
  result.events = std::move(host.events);
  result.runaway = io.runaway();
  return result;
}

namespace {

bool HoldsPoison(const std::string &text, uint8_t poison) {
  return text.find(static_cast<char>(poison)) != std::string::npos;
}

// Leaves at on the first event after the list: with two fields the list ends at index 4 and at
// becomes 5. Three events are the least, for a list without fields.
void ExpectFieldList(const std::vector<SoEvent> &events, size_t &at, uint8_t poison) {
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].kind, SoEvent::kSectionKind);
  EXPECT_EQ(events[1].kind, SoEvent::kFieldListBegin);
  at = 2;
  for (; at < events.size() && events[at].kind == SoEvent::kFieldListItem; ++at) {
    const FieldInfo &field = events[at].field;
    // The name is used as a C string below, so a terminator must first be found inside the array.
    ASSERT_NE(std::memchr(field.name, '\0', sizeof field.name), nullptr);
    EXPECT_FALSE(HoldsPoison(field.name, poison)) << "field name " << field.name;
  }
  ASSERT_LT(at, events.size());
  EXPECT_EQ(events[at].kind, SoEvent::kFieldListEnd);
  ++at;
}

}  // namespace

void ExpectSessionRules(const SessionResult &result, uint8_t poison) {
  EXPECT_FALSE(result.runaway) << "the session did not end on its own";
  ASSERT_TRUE(result.open == VW_OPEN_OK || result.open == VW_OPEN_NOT_A_DATABASE) << result.open;
  const std::vector<SoEvent> &events = result.events;
  if (result.open != VW_OPEN_OK) {
    EXPECT_TRUE(events.empty()) << "output from a file that did not open";
    return;
  }
  EXPECT_EQ(result.section, 0u);
  EXPECT_EQ(result.read, 0u);
  size_t at = 0;
  ExpectFieldList(events, at, poison);
  // A failed ASSERT leaves only ExpectFieldList, not this function. Without this return the walk
  // would start from an unfinished at.
  if (::testing::Test::HasFatalFailure()) return;

  int endBreaks = 0;
  for (; at < events.size(); ++at) {
    const SoEvent &e = events[at];
    switch (e.kind) {
      case SoEvent::kCellText:
        EXPECT_FALSE(HoldsPoison(e.text, poison)) << "cell " << e.text;
        EXPECT_LT(e.text.size(), static_cast<size_t>(252));
        break;
      case SoEvent::kCellTextFirst:
      case SoEvent::kCellTextNext:
        EXPECT_FALSE(HoldsPoison(e.text, poison)) << "chunk " << e.text;
        EXPECT_LE(e.a, 129u);
        EXPECT_LE(e.b, 1u);
        break;
      case SoEvent::kBreak:
        if (e.a == SO_BREAK_END_OF_DATA) {
          ++endBreaks;
          EXPECT_EQ(e.b, 0u);
          EXPECT_EQ(at + 1, events.size()) << "output after the end-of-data break";
        } else {
          EXPECT_EQ(e.a, SO_BREAK_RECORD);
        }
        break;
      // This also catches a second section call and a record handed over whole, which RunSession's
      // host does not register for.
      default:
        ADD_FAILURE() << "field-list call while reading records";
    }
  }
  EXPECT_EQ(endBreaks, 1);
}

testing::MemoryIoOptions HostileOptions(const std::vector<uint8_t> &bytes, testing::MemoryIoOptions options) {
  constexpr uint64_t kCallLimit = 5'000'000;
  std::vector<uint8_t> held = bytes;
  // Pattern bytes are delivered as file content too, so the poison must differ from them as well.
  held.insert(held.end(), options.pattern.begin(), options.pattern.end());
  options.poison = testing::AbsentByte(held);
  options.callLimit = kCallLimit;
  // One stored position per seek could otherwise mean millions of entries before the call limit
  // stops the session.
  options.keepSeekTargets = false;
  return options;
}

void ExpectWithinDeliveryBound(testing::MemoryIo &io) {
  EXPECT_TRUE(testing::WithinDeliveryBound(io))
      << io.counters().bytesDelivered << " bytes delivered for a file of " << io.size();
  // The added 1 keeps the ratio defined for an empty file.
  fprintf(stderr, "work %.2f\n", double(io.counters().bytesDelivered) / double(io.size() + 1));
}

SessionResult RunChecked(const std::vector<uint8_t> &bytes, testing::MemoryIoOptions options,
                         testing::PositionReport report) {
  // The report argument replaces whatever options.report held.
  options.report = report;
  testing::MemoryIo io(bytes, HostileOptions(bytes, options));
  SessionResult result = RunSession(io);
  ExpectSessionRules(result, static_cast<uint8_t>(io.options().poison));
  ExpectWithinDeliveryBound(io);
  return result;
}

}  // namespace qadb::hostile
