// A host that knows only the public header: it loads the shared library with dlopen, finds the
// entry points by name and through the routine table, and reads a database with them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database_builder.h"
#include "qafilter.h"

namespace {

// Loads the shared library for each test, resolves its entry points by name or from the routine
// table, and checks what they deliver. The reading test allocates an instance, wraps the host's
// I/O object in a stream, registers callbacks and the user value, then opens, selects a section
// and reads, and finally takes the stream down before freeing the instance. Two objects carry the
// state: BytesIo supplies bytes to the library, and Collected gathers what the callbacks receive.
constexpr const char *kExportNames[] = {
    "VwGetRtns",       "VwGetInfo",     "VwAllocProc",        "VwFreeProc",
    "VwSetUser",       "VwGetData",     "VwSetData",          "VwDoSpecial",
    "SODummy",         "VwStreamClose", "VwGetSectionData",   "VwSetSectionData",
    "VwLocalUp",       "VwLocalDown",   "VwSetSoRtn",         "VwStreamOpen",
    "VwStreamSection", "VwStreamRead",  "VwStreamReadRecord", "VwStreamSeek",
    "VwStreamTell",
};

// The host's I/O object: the nine members, then its own state.
struct BytesIo {
  // Must stay the first member: the callbacks get a HostIo pointer and cast it back to BytesIo,
  // which works only while both share one address.
  HostIo io;
  // Borrowed, so the vector has to outlive every read through this object.
  const std::vector<uint8_t> *bytes;
  uint32_t position;
};

int32_t QAFILTER_CDECL Read(HostIo *io, void *dst, uint32_t count, uint32_t *got) {
  auto *self = reinterpret_cast<BytesIo *>(io);
  uint32_t size = static_cast<uint32_t>(self->bytes->size());
  // The comparison keeps the unsigned subtraction from wrapping when a seek went past the end.
  // With 100 bytes, position 90 and count 20, left is 10, so 10 bytes are copied; the next call
  // reports 0 bytes and still returns 0.
  uint32_t left = self->position < size ? size - self->position : 0;
  *got = count < left ? count : left;
  std::memcpy(dst, self->bytes->data() + self->position, *got);
  self->position += *got;
  return 0;
}
// Accepts a position beyond the data; the following Read then reports 0 bytes.
int32_t QAFILTER_CDECL Seek(HostIo *io, uint32_t, uint32_t pos) {
  reinterpret_cast<BytesIo *>(io)->position = pos;
  return 0;
}
int32_t QAFILTER_CDECL Tell(HostIo *io, uint32_t *pos) {
  *pos = reinterpret_cast<BytesIo *>(io)->position;
  return 0;
}
int32_t QAFILTER_CDECL GetInfo(HostIo *, uint32_t, void *) { return -1; }  // 32-bit positioning

struct Collected {
  std::vector<std::string> names;
  std::vector<std::string> cells;
  int records = 0;
  int ends = 0;
};

// user1 is the Collected address registered through the set-user slot; kinds other than the two
// tested are ignored.
uint32_t QAFILTER_CDECL OnBreak(uint32_t kind, uint32_t, VwUser user1, VwUser) {
  auto *c = reinterpret_cast<Collected *>(user1);
  if (kind == SO_BREAK_RECORD) ++c->records;
  if (kind == SO_BREAK_END_OF_DATA) ++c->ends;
  return 0;
}
void QAFILTER_CDECL OnCell(const char *text, VwUser user1, VwUser) {
  // A std::string cannot be built from a null pointer, and the marker also keeps a null cell
  // distinct from an empty one.
  reinterpret_cast<Collected *>(user1)->cells.emplace_back(text != nullptr ? text : "<null>");
}
// Uses the explicit length rather than relying on a terminator. Each call adds its own entry, so
// text delivered in several chunks would appear as several cells.
void QAFILTER_CDECL OnChunk(const char *chunk, uint32_t length, uint32_t, VwUser user1, VwUser) {
  reinterpret_cast<Collected *>(user1)->cells.emplace_back(chunk, length);
}
void QAFILTER_CDECL OnField(const FieldInfo *field, VwUser user1, VwUser) {
  reinterpret_cast<Collected *>(user1)->names.emplace_back(field->name);
}

class SharedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW makes an unresolved function symbol fail here instead of at its first call.
    handle_ = dlopen(QAFILTER_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when the handle is null.
    if (handle_ != nullptr) dlclose(handle_);
  }
  // The cast is unchecked: F must match the export's real signature and calling convention. A
  // missing name gives null.
  template <typename F>
  F Find(const char *name) {
    return reinterpret_cast<F>(dlsym(handle_, name));
  }
  void *handle_ = nullptr;
};

TEST_F(SharedLibrary, ExportsEveryNameAndTheEmptyRoutineUnderFour) {
  for (const char *name : kExportNames) EXPECT_NE(dlsym(handle_, name), nullptr) << name;
  void *dummy = dlsym(handle_, "SODummy");
  for (const char *alias : {"VwStreamClose", "VwGetSectionData", "VwSetSectionData"}) {
    EXPECT_EQ(dlsym(handle_, alias), dummy) << alias;
  }
  // Internal routines stay hidden.
  for (const char *hidden :
       {"ReadBlockHeader", "StreamFill", "ConvertTextCell", "_Z15ReadBlockHeaderP14FilterInstance"}) {
    EXPECT_EQ(dlsym(handle_, hidden), nullptr) << hidden;
  }
}

TEST_F(SharedLibrary, ReadsADatabaseThroughTheRoutineTable) {
  auto getRtns = Find<VwGetRtnsFn>("VwGetRtns");
  ASSERT_NE(getRtns, nullptr);
  VwRoutine table[VW_ROUTINE_TABLE_SLOTS] = {};
  getRtns(table, 30);
  auto getInfo = reinterpret_cast<VwGetInfoFn>(table[VW_SLOT_GET_INFO]);
  uint16_t sizes[3] = {};
  // Items count from 1 but the array from 0, so item 1 fills sizes[0].
  for (uint16_t item = 1; item <= 3; ++item) ASSERT_EQ(getInfo(&sizes[item - 1], item), 1u);
  EXPECT_EQ(sizes[0], sizeof(StreamSaveData));
  EXPECT_EQ(sizes[1], 2200);
  EXPECT_EQ(sizes[2], sizeof(VwRoutine) * VW_ROUTINE_TABLE_SLOTS);

  qadb::builder::DatabasePlan desc;
  desc.fields = {qadb::builder::FieldPlan::Text("Name"), qadb::builder::FieldPlan::Number("Qty", 1, true)};
  desc.records = {qadb::builder::RecordPlan{{"Ann", "1234"}}, qadb::builder::RecordPlan{{"Bob", ""}}};
  std::vector<uint8_t> bytes = qadb::builder::BuildDatabase(desc);
  BytesIo io{};
  io.io.read = &Read;
  io.io.seek = &Seek;
  io.io.tell = &Tell;
  io.io.getInfo = &GetInfo;
  io.bytes = &bytes;

  auto *instance = reinterpret_cast<VwAllocProcFn>(table[VW_SLOT_ALLOC_PROC])();
  ASSERT_NE(instance, nullptr);
  BufferedStream *stream = nullptr;
  reinterpret_cast<VwLocalUpFn>(table[VW_SLOT_LOCAL_UP])(&io.io, &stream, instance);
  ASSERT_NE(stream, nullptr);
  auto setSo = reinterpret_cast<VwSetSoRtnFn>(table[VW_SLOT_SET_SO_RTN]);
  // Casting to VwRoutine drops the signature, so the compiler cannot catch a callback paired with
  // the wrong identifier.
  setSo(SO_BREAK, reinterpret_cast<VwRoutine>(&OnBreak), instance);
  setSo(SO_CELL_TEXT, reinterpret_cast<VwRoutine>(&OnCell), instance);
  setSo(SO_CELL_TEXT_FIRST, reinterpret_cast<VwRoutine>(&OnChunk), instance);
  setSo(SO_FIELD_LIST_ITEM, reinterpret_cast<VwRoutine>(&OnField), instance);
  Collected collected;
  // Has to come before the reading calls, because the callbacks dereference user1 without a check.
  reinterpret_cast<VwSetUserFn>(table[VW_SLOT_SET_USER])(reinterpret_cast<VwUser>(&collected), 0, instance);

  FilterInfo info{};
  ASSERT_EQ(reinterpret_cast<VwStreamOpenFn>(table[VW_SLOT_STREAM_OPEN])(stream, 0, 0, &info, instance), 0u);
  EXPECT_STREQ(info.displayName, "Q&A Database");
  EXPECT_EQ(reinterpret_cast<VwStreamSectionFn>(table[VW_SLOT_STREAM_SECTION])(stream, instance), 0u);
  EXPECT_EQ(reinterpret_cast<VwStreamReadFn>(table[VW_SLOT_STREAM_READ])(stream, instance), 0u);
  EXPECT_EQ(collected.names, (std::vector<std::string>{"Name", "Qty"}));
  // Qty is built with 1 and true, so the stored "1234" arrives as "1,234.0"; Bob's empty Qty
  // arrives as a null pointer, which OnCell records as "<null>".
  EXPECT_EQ(collected.cells, (std::vector<std::string>{"Ann", "1,234.0", "Bob", "<null>"}));
  EXPECT_EQ(collected.records, 2);
  EXPECT_EQ(collected.ends, 1);

  HostIo *back = nullptr;
  reinterpret_cast<VwLocalDownFn>(table[VW_SLOT_LOCAL_DOWN])(stream, &back);
  // Taking the stream down hands back the very pointer given at the local-up call.
  EXPECT_EQ(back, &io.io);
  reinterpret_cast<VwFreeProcFn>(table[VW_SLOT_FREE_PROC])(instance);
}

}  // namespace
