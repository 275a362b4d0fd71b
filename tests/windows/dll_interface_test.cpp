// qafilter.dll as a Windows host meets it: loaded by name from beside the program, its entry
// points found by their plain names, the routine table pointing at those same exports, the
// 32-bit layout reported by VwGetInfo, and the buffer option taken from the brelix.dll the host
// set it in.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "brelix.h"
#include "memory_io.h"
#include "qafilter.h"

static_assert(sizeof(void *) == 4, "the Windows filter is a 32-bit library");

namespace {

class FilterDll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { module_ = LoadLibraryA("qafilter.dll"); }
  static void TearDownTestSuite() {
    if (module_ != nullptr) FreeLibrary(module_);
    module_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(module_, nullptr) << "LoadLibrary(qafilter.dll) failed: " << GetLastError();
  }

  static VwRoutine Export(const char *name) {
    // Through void (*)(void), the one function pointer type every other converts to cleanly.
    return reinterpret_cast<VwRoutine>(reinterpret_cast<void (*)(void)>(GetProcAddress(module_, name)));
  }
  template <typename Fn>
  static Fn Entry(const char *name) {
    return reinterpret_cast<Fn>(Export(name));
  }

  static HMODULE module_;
};

HMODULE FilterDll::module_ = nullptr;

// Every name a host may look up, in routine table order where the table holds it.
struct NamedSlot {
  const char *name;
  int slot;  // -1: exported only
};

constexpr NamedSlot kExports[] = {
    {"VwStreamOpen", VW_SLOT_STREAM_OPEN},
    {"VwStreamSection", VW_SLOT_STREAM_SECTION},
    {"VwStreamRead", VW_SLOT_STREAM_READ},
    {"VwStreamTell", VW_SLOT_STREAM_TELL},
    {"VwStreamSeek", VW_SLOT_STREAM_SEEK},
    {"VwGetInfo", VW_SLOT_GET_INFO},
    {"VwGetData", VW_SLOT_GET_DATA},
    {"VwSetData", VW_SLOT_SET_DATA},
    {"VwLocalUp", VW_SLOT_LOCAL_UP},
    {"VwLocalDown", VW_SLOT_LOCAL_DOWN},
    {"VwAllocProc", VW_SLOT_ALLOC_PROC},
    {"VwFreeProc", VW_SLOT_FREE_PROC},
    {"VwSetUser", VW_SLOT_SET_USER},
    {"VwSetSoRtn", VW_SLOT_SET_SO_RTN},
    {"SODummy", VW_SLOT_DUMMY},
    {"VwStreamReadRecord", VW_SLOT_STREAM_READ_RECORD},
    {"VwDoSpecial", VW_SLOT_DO_SPECIAL},
    {"VwGetRtns", -1},
    {"VwStreamClose", -1},
    {"VwGetSectionData", -1},
    {"VwSetSectionData", -1},
};

TEST_F(FilterDll, ExportsEveryEntryPointUndecorated) {
  for (const NamedSlot &entry : kExports) EXPECT_NE(Export(entry.name), nullptr) << entry.name;
  // cdecl keeps the plain name; a stdcall or underscore-decorated export would show up here.
  for (const char *decorated : {"_VwGetRtns", "VwGetRtns@8", "_VwGetInfo", "VwGetInfo@8"})
    EXPECT_EQ(Export(decorated), nullptr) << decorated;
}

TEST_F(FilterDll, EmptyRoutineIsOneAddressUnderFourNames) {
  VwRoutine dummy = Export("SODummy");
  ASSERT_NE(dummy, nullptr);
  for (const char *alias : {"VwStreamClose", "VwGetSectionData", "VwSetSectionData"})
    EXPECT_EQ(Export(alias), dummy) << alias;
}

TEST_F(FilterDll, RoutineTableHoldsTheExports) {
  auto getRtns = Entry<VwGetRtnsFn>("VwGetRtns");
  ASSERT_NE(getRtns, nullptr);
  std::vector<VwRoutine> table(VW_ROUTINE_TABLE_SLOTS,
                               reinterpret_cast<VwRoutine>(&FilterDll::SetUpTestSuite));
  getRtns(table.data(), 30);
  std::vector<bool> named(VW_ROUTINE_TABLE_SLOTS, false);
  for (const NamedSlot &entry : kExports) {
    if (entry.slot < 0) continue;
    named[entry.slot] = true;
    EXPECT_EQ(table[entry.slot], Export(entry.name)) << "slot " << entry.slot << " " << entry.name;
  }
  for (int slot = 0; slot < VW_ROUTINE_TABLE_SLOTS; ++slot) {
    if (named[slot]) continue;
    EXPECT_EQ(table[slot], nullptr) << "slot " << slot;
  }
}

TEST_F(FilterDll, InfoItemsReportTheThirtyTwoBitLayout) {
  auto getInfo = Entry<VwGetInfoFn>("VwGetInfo");
  ASSERT_NE(getInfo, nullptr);
  struct Expected {
    uint16_t item;
    uint16_t value;
  };
  for (Expected expected : {Expected{VW_INFO_SAVE_DATA_SIZE, 16}, Expected{VW_INFO_PRIVATE_SIZE, 2200},
                            Expected{VW_INFO_ROUTINE_TABLE_SIZE, 144}}) {
    uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(getInfo(buffer, expected.item), 1u);
    uint16_t value = 0;
    std::memcpy(&value, buffer, sizeof value);
    EXPECT_EQ(value, expected.value) << "item " << expected.item;
    EXPECT_EQ(buffer[2], 0xAA) << "item " << expected.item << " wrote more than 16 bits";
  }
}

// The largest read the filter makes while trying to open `size` zero bytes.
uint32_t LargestReadWhileOpening(VwAllocProcFn alloc, VwLocalUpFn localUp, VwStreamOpenFn open,
                                 VwLocalDownFn localDown, VwFreeProcFn freeProc) {
  // 32-bit positioning: the object offers no 64-bit routines it would have to answer for.
  qadb::testing::MemoryIo host(std::vector<uint8_t>(16384, 0), {.position64 = false});
  FilterInstance *instance = alloc();
  if (instance == nullptr) return 0;
  BufferedStream *stream = nullptr;
  localUp(host.io(), &stream, instance);
  if (stream != nullptr) {
    FilterInfo info{};
    open(stream, 0, 0, &info, instance);
    HostIo *back = nullptr;
    localDown(stream, &back);
    EXPECT_EQ(back, host.io());
  }
  freeProc(instance);
  return host.counters().largestRead;
}

TEST_F(FilterDll, ReadsTheBufferOptionFromTheHostsBrelix) {
  auto alloc = Entry<VwAllocProcFn>("VwAllocProc");
  auto localUp = Entry<VwLocalUpFn>("VwLocalUp");
  auto open = Entry<VwStreamOpenFn>("VwStreamOpen");
  auto localDown = Entry<VwLocalDownFn>("VwLocalDown");
  auto freeProc = Entry<VwFreeProcFn>("VwFreeProc");
  ASSERT_TRUE(alloc && localUp && open && localDown && freeProc);

  UTClearGlobalOption(QAFILTER_OPTION_BUFFER_KIB);
  EXPECT_EQ(LargestReadWhileOpening(alloc, localUp, open, localDown, freeProc), 2048u);

  const uint32_t kib = 8;
  ASSERT_EQ(UTSetGlobalOption(QAFILTER_OPTION_BUFFER_KIB, &kib, sizeof kib), 0);
  EXPECT_EQ(LargestReadWhileOpening(alloc, localUp, open, localDown, freeProc), 8192u);
  UTClearGlobalOption(QAFILTER_OPTION_BUFFER_KIB);
}

}  // namespace
