// The exported entry points that hold no format knowledge: routine table, information items,
// the instance, user values, save data and SO routine registration.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "filter/instance.h"
#include "filter/so_slot_layout.h"
#include "platform/heap.h"
#include "qafilter.h"

namespace {

// Turns a number into a fake routine address that is easy to recognise. The tests compare these
// values and do not call them.
VwRoutine Marker(uintptr_t n) { return reinterpret_cast<VwRoutine>(n); }

// Each slot gets its own marker before the call, so a slot that VwGetRtns skips can be told from
// one it sets to null. Slot 18, for example, starts as 0x1012.
std::array<VwRoutine, VW_ROUTINE_TABLE_SLOTS> TableFor(uint16_t version) {
  std::array<VwRoutine, VW_ROUTINE_TABLE_SLOTS> table;
  for (size_t i = 0; i < table.size(); ++i) table[i] = Marker(0x1000 + i);
  VwGetRtns(table.data(), version);
  return table;
}

// Uses the same 0x1000 + slot formula as TableFor, so the two must change together.
bool Untouched(const std::array<VwRoutine, VW_ROUTINE_TABLE_SLOTS> &table, int slot) {
  return table[slot] == Marker(0x1000 + slot);
}

TEST(RoutineTable, VersionDecidesWhichSlotsAreWritten) {
  struct Case {
    uint16_t version;
    bool slot18Set;
    bool nulls19to22;
    bool nulls23to33;
  };
  // Versions 18 and 19 sit either side of the step for slot 18, and 29 and 30 either side of the
  // step for slots 23 to 33. Slots 19 to 22 keep their markers at 19 and are null at 23.
  for (Case c : {Case{1, false, false, false}, Case{18, false, false, false}, Case{19, true, false, false},
                 Case{23, true, true, false}, Case{29, true, true, false}, Case{30, true, true, true},
                 Case{0xFFFF, true, true, true}}) {
    SCOPED_TRACE(c.version);
    auto table = TableFor(c.version);
    EXPECT_EQ(table[VW_SLOT_STREAM_OPEN], reinterpret_cast<VwRoutine>(&VwStreamOpen));
    EXPECT_EQ(table[VW_SLOT_STREAM_SECTION], reinterpret_cast<VwRoutine>(&VwStreamSection));
    EXPECT_EQ(table[VW_SLOT_STREAM_READ], reinterpret_cast<VwRoutine>(&VwStreamRead));
    EXPECT_EQ(table[VW_SLOT_STREAM_TELL], reinterpret_cast<VwRoutine>(&VwStreamTell));
    EXPECT_EQ(table[VW_SLOT_STREAM_SEEK], reinterpret_cast<VwRoutine>(&VwStreamSeek));
    EXPECT_EQ(table[VW_SLOT_GET_INFO], reinterpret_cast<VwRoutine>(&VwGetInfo));
    EXPECT_EQ(table[VW_SLOT_GET_DATA], reinterpret_cast<VwRoutine>(&VwGetData));
    EXPECT_EQ(table[VW_SLOT_SET_DATA], reinterpret_cast<VwRoutine>(&VwSetData));
    EXPECT_EQ(table[VW_SLOT_LOCAL_UP], reinterpret_cast<VwRoutine>(&VwLocalUp));
    EXPECT_EQ(table[VW_SLOT_LOCAL_DOWN], reinterpret_cast<VwRoutine>(&VwLocalDown));
    EXPECT_EQ(table[VW_SLOT_ALLOC_PROC], reinterpret_cast<VwRoutine>(&VwAllocProc));
    EXPECT_EQ(table[VW_SLOT_FREE_PROC], reinterpret_cast<VwRoutine>(&VwFreeProc));
    EXPECT_EQ(table[VW_SLOT_SET_USER], reinterpret_cast<VwRoutine>(&VwSetUser));
    EXPECT_EQ(table[VW_SLOT_SET_SO_RTN], reinterpret_cast<VwRoutine>(&VwSetSoRtn));
    EXPECT_EQ(table[VW_SLOT_DUMMY], reinterpret_cast<VwRoutine>(&SODummy));
    // The markers are non-null, so a null here proves that the slot was written.
    EXPECT_EQ(table[15], nullptr);
    EXPECT_EQ(table[16], nullptr);
    EXPECT_EQ(table[VW_SLOT_STREAM_READ_RECORD], reinterpret_cast<VwRoutine>(&VwStreamReadRecord));
    if (c.slot18Set) {
      EXPECT_EQ(table[VW_SLOT_DO_SPECIAL], reinterpret_cast<VwRoutine>(&VwDoSpecial));
    } else {
      EXPECT_TRUE(Untouched(table, 18));
    }
    // Comparing with the flag tests both directions: when the flag is false, the marker must still
    // be there to make the slot non-null.
    for (int slot = 19; slot <= 22; ++slot) EXPECT_EQ(table[slot] == nullptr, c.nulls19to22) << slot;
    for (int slot = 23; slot <= 33; ++slot) EXPECT_EQ(table[slot] == nullptr, c.nulls23to33) << slot;
    EXPECT_EQ(table[34], nullptr);
    EXPECT_EQ(table[35], nullptr);
  }
}

TEST(RoutineTable, VersionZeroWritesOnlyTheLastTwoSlots) {
  auto table = TableFor(0);
  // Slots 0 to 33 depend on the version, so with 0 even the stream entries keep their markers. The
  // last two are cleared whatever the version.
  for (int slot = 0; slot < 34; ++slot) EXPECT_TRUE(Untouched(table, slot)) << slot;
  EXPECT_EQ(table[34], nullptr);
  EXPECT_EQ(table[35], nullptr);
}

// The expected vector fixes both the content and the length of an item; the filler after it shows
// a write that runs even one byte too far.
TEST(InformationItems, EachItemWritesExactlyItsBytes) {
  struct Case {
    uint16_t item;
    std::vector<uint8_t> bytes;
  };
  // Items are stored low byte first: 2200 is 0x0898 and becomes 0x98, 0x08.
  auto u16 = [](uint16_t v) { return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; };
  const std::vector<Case> cases = {
      {1, u16(sizeof(StreamSaveData))},
      {2, u16(2200)},
      {3, u16(static_cast<uint16_t>(sizeof(VwRoutine) * VW_ROUTINE_TABLE_SLOTS))},
      {4, u16(400)},
      {5, u16(440)},
      {6, u16(1)},
      {7, u16(0x04B8)},
      {8, {'M', 'a', 'y', ' ', '1', '5', ' ', '2', '0', '2', '0', 0}},
      {9, {'1', '0', ':', '4', '6', ':', '3', '0', 0}},
      {10, u16(0)},
      {11, u16(0)},
      {12, {0x78, 0x56, 0x34, 0x12}},
      {13, {0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.item);
    // The longest expected item has 12 bytes, so at least 20 filler bytes remain behind each one.
    std::array<uint8_t, 32> buffer;
    buffer.fill(0xAA);
    EXPECT_EQ(VwGetInfo(buffer.data(), c.item), 1u);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + c.bytes.size()), c.bytes);
    for (size_t i = c.bytes.size(); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAA) << "byte " << i;
  }
  // SaveDataRoundTrips passes plain 16-byte arrays, which fit only while the structure has this
  // size.
  EXPECT_EQ(sizeof(StreamSaveData), 16u);
}

TEST(InformationItems, UnknownItemsWriteNothing) {
  // 0 and 14 are the direct neighbours of the known items 1 to 13, and 0xFFFF is the largest item
  // number the parameter can hold.
  for (int item : {0, 14, 0xFFFF}) {
    std::array<uint8_t, 16> buffer;
    buffer.fill(0xAA);
    EXPECT_EQ(VwGetInfo(buffer.data(), static_cast<uint16_t>(item)), 0u);
    for (uint8_t b : buffer) EXPECT_EQ(b, 0xAA);
  }
}

TEST(Instance, IsZeroedAndNamesItself) {
  FilterInstance *instance = VwAllocProc();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->self, instance);
  const auto *bytes = reinterpret_cast<const uint8_t *>(instance);
  // The check ends at self because that member holds the instance's own address and so cannot be
  // zero.
  for (size_t i = 0; i < offsetof(FilterInstance, self); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  VwFreeProc(instance);
}

TEST(Instance, AllocationFailureGivesNull) {
  // With 0 the very next allocation fails; the one after it succeeds again.
  PlatformHeapFailAfter(0);
  EXPECT_EQ(VwAllocProc(), nullptr);
  FilterInstance *instance = VwAllocProc();  // the failure was one-shot
  ASSERT_NE(instance, nullptr);
  VwFreeProc(instance);
}

TEST(Instance, FreeGoesThroughSelf) {
  // A block whose self is null is not freed; one whose self names it is.
  FilterInstance *instance = VwAllocProc();
  ASSERT_NE(instance, nullptr);
  FilterInstance copy;
  std::memcpy(&copy, instance, sizeof copy);
  copy.self = nullptr;
  VwFreeProc(&copy);  // must not free anything (a free of a stack block would crash here)
  // From here the copy stands in for the heap block. The call below releases that block, so
  // instance must not be used or freed afterwards.
  copy.self = instance;
  VwFreeProc(&copy);
}

TEST(Instance, SaveDataRoundTrips) {
  FilterInstance *instance = VwAllocProc();
  // Bytes 6 and 7 are zero because they lie between the 16-bit record number and the next 32-bit
  // position. The other bytes all differ, so a swapped member or a wrong byte order shows: 1, 2,
  // 3, 4 must read as 0x04030201.
  const uint8_t saved[16] = {1, 2, 3, 4, 5, 6, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16};
  VwSetData(saved, instance);
  EXPECT_EQ(instance->state.save.streamPos, 0x04030201u);
  EXPECT_EQ(instance->state.save.recordNumber, 0x0605);
  EXPECT_EQ(instance->state.save.nextBlockPos, 0x0C0B0A09u);
  EXPECT_EQ(instance->state.save.recordBlockPos, 0x100F0E0Du);
  uint8_t back[16] = {};
  VwGetData(back, instance);
  EXPECT_EQ(std::memcmp(back, saved, 16), 0);
  VwFreeProc(instance);
}

TEST(Instance, UserValuesAndDoSpecial) {
  FilterInstance *instance = VwAllocProc();
  // A value with all bits set would come back changed if it were narrowed on the way into the
  // instance.
  VwSetUser(static_cast<VwUser>(~uintptr_t{0}), 7, instance);
  EXPECT_EQ(instance->user1, ~uintptr_t{0});
  EXPECT_EQ(instance->user2, 7u);
  EXPECT_EQ(VwDoSpecial(), 0u);
  // These entry points take no arguments; the test asks no more of them than that they return.
  SODummy();
  VwStreamClose();
  VwGetSectionData();
  VwSetSectionData();
  VwFreeProc(instance);
}

// Gives each test an instance whose routine table VwLocalUp has just filled. The host I/O is null
// because these tests register routines and do not read from the stream.
class SoRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    instance_ = VwAllocProc();
    VwLocalUp(nullptr, &stream_, instance_);
  }
  void TearDown() override {
    HostIo *io = nullptr;
    VwLocalDown(stream_, &io);
    VwFreeProc(instance_);
  }
  // An SO number is not a table index: number 2 lives in slot 7. Pass only numbers that have a
  // slot, so not 119 or 120.
  VwRoutine Slot(int number) const { return instance_->soRoutines[kSoSlotMap.slotOf[number]]; }
  FilterInstance *instance_ = nullptr;
  BufferedStream *stream_ = nullptr;
};

TEST_F(SoRegistration, LocalUpFillsEveryReachableSlotWithTheEmptyRoutine) {
  // Numbers 1 to 148 without 119 and 120 reach 146 slots. The other two of the 148 slots have no
  // number and stay null.
  int dummies = 0;
  int zeros = 0;
  for (VwRoutine r : instance_->soRoutines) {
    dummies += r == reinterpret_cast<VwRoutine>(&SODummy);
    zeros += r == nullptr;
  }
  EXPECT_EQ(dummies, 146);
  EXPECT_EQ(zeros, 2);
}

TEST_F(SoRegistration, EachNumberReachesItsOwnSlot) {
  std::vector<int> seen(SO_ROUTINE_SLOTS, 0);
  for (int number = SO_ROUTINE_FIRST; number <= SO_ROUTINE_LAST; ++number) {
    // These two numbers lie inside the range but have no slot; IgnoredNumbersChangeNothing covers
    // them.
    if (number == 119 || number == 120) continue;
    VwSetSoRtn(static_cast<int16_t>(number), Marker(0x5000 + number), instance_);
    int slot = kSoSlotMap.slotOf[number];
    ASSERT_GE(slot, 0) << number;
    EXPECT_EQ(instance_->soRoutines[slot], Marker(0x5000 + number));
    ++seen[slot];
  }
  // Numbers 1, 138, 139, 129 open the table; 147 and 148 close it.
  EXPECT_EQ(kSoSlotMap.slotOf[1], 0);
  EXPECT_EQ(kSoSlotMap.slotOf[138], 1);
  EXPECT_EQ(kSoSlotMap.slotOf[129], 3);
  EXPECT_EQ(kSoSlotMap.slotOf[2], 7);
  EXPECT_EQ(kSoSlotMap.slotOf[121], 129);
  EXPECT_EQ(kSoSlotMap.slotOf[148], 147);
  // A count above 1 would mean that two numbers share a slot. The two slots with count 0 match the
  // two nulls that VwLocalUp leaves.
  int unreached = 0;
  for (int n : seen) {
    EXPECT_LE(n, 1);
    unreached += n == 0;
  }
  EXPECT_EQ(unreached, 2);
}

TEST_F(SoRegistration, IgnoredNumbersChangeNothing) {
  std::vector<VwRoutine> before(std::begin(instance_->soRoutines), std::end(instance_->soRoutines));
  // 0 and 149 lie just outside the range, 119 and 120 are the gap within it, and the rest cover
  // negative numbers and the limits of int16_t.
  for (int number : {0, 119, 120, 149, -1, -32768, 32767}) {
    VwSetSoRtn(static_cast<int16_t>(number), Marker(0x77), instance_);
  }
  EXPECT_TRUE(std::equal(before.begin(), before.end(), std::begin(instance_->soRoutines)));
}

TEST_F(SoRegistration, NullBecomesTheEmptyRoutineAndOthersStayAlone) {
  // The slot already starts as SODummy, so a marker goes in first; otherwise a null that was
  // simply ignored would pass too.
  VwSetSoRtn(9, Marker(0x99), instance_);
  VwSetSoRtn(9, nullptr, instance_);
  EXPECT_EQ(Slot(9), reinterpret_cast<VwRoutine>(&SODummy));
  VwSetSoRtn(121, Marker(0x121), instance_);
  EXPECT_EQ(Slot(121), Marker(0x121));
  EXPECT_EQ(Slot(4), reinterpret_cast<VwRoutine>(&SODummy));
}

TEST_F(SoRegistration, LocalUpAgainResetsEveryRoutine) {
  VwSetSoRtn(5, Marker(0x55), instance_);
  // The second VwLocalUp makes a stream of its own, which this test must take down itself, while
  // TearDown handles the first one.
  BufferedStream *second = nullptr;
  VwLocalUp(nullptr, &second, instance_);
  EXPECT_EQ(Slot(5), reinterpret_cast<VwRoutine>(&SODummy));
  HostIo *io = nullptr;
  VwLocalDown(second, &io);
}

}  // namespace
