#include "counting_host.h"

#include "brelix.h"

namespace qadb::bench {
namespace {

DeliveryCounts *CountsOf(VwUser user1) { return reinterpret_cast<DeliveryCounts *>(user1); }

// Only counting: the figures are the filter's own, with no host work in them.
void QAFILTER_CDECL CountCell(const char *text, VwUser user1, VwUser) {
  DeliveryCounts *counts = CountsOf(user1);
  ++counts->cells;
  if (text == nullptr) ++counts->nullCells;
}

void QAFILTER_CDECL CountFirst(const char *, uint32_t length, uint32_t, VwUser user1, VwUser) {
  ++CountsOf(user1)->cells;
  CountsOf(user1)->chunkBytes += length;
}

void QAFILTER_CDECL CountNext(const char *, uint32_t length, uint32_t, VwUser user1, VwUser) {
  ++CountsOf(user1)->chunks;
  CountsOf(user1)->chunkBytes += length;
}

// Goes on after every record and stops at the end of the data.
uint32_t QAFILTER_CDECL CountBreak(uint32_t kind, uint32_t, VwUser user1, VwUser) {
  if (kind == SO_BREAK_RECORD) ++CountsOf(user1)->records;
  return kind == SO_BREAK_END_OF_DATA ? 1 : 0;
}

template <typename F>
VwRoutine Routine(F f) {
  return reinterpret_cast<VwRoutine>(f);
}

}  // namespace

void RegisterCountingRoutines(FilterInstance *instance, DeliveryCounts *counts) {
  VwSetUser(reinterpret_cast<VwUser>(counts), 0, instance);
  VwSetSoRtn(SO_CELL_TEXT, Routine(&CountCell), instance);
  VwSetSoRtn(SO_CELL_TEXT_FIRST, Routine(&CountFirst), instance);
  VwSetSoRtn(SO_CELL_TEXT_NEXT, Routine(&CountNext), instance);
  VwSetSoRtn(SO_BREAK, Routine(&CountBreak), instance);
}

CountingSession::CountingSession(const uint8_t *data, size_t size, uint32_t bufferKib) : io(data, size) {
  if (bufferKib != 0) {
    UTSetGlobalOption(QAFILTER_OPTION_BUFFER_KIB, &bufferKib, sizeof bufferKib);
  } else {
    UTClearGlobalOption(QAFILTER_OPTION_BUFFER_KIB);
  }
  instance = VwAllocProc();
  VwLocalUp(io.io(), &stream, instance);
  UTClearGlobalOption(QAFILTER_OPTION_BUFFER_KIB);
  RegisterCountingRoutines(instance, &counts);
}

CountingSession::~CountingSession() {
  HostIo *back = nullptr;
  if (stream != nullptr) VwLocalDown(stream, &back);
  if (instance != nullptr) VwFreeProc(instance);
}

bool CountingSession::Open() {
  if (instance == nullptr || stream == nullptr) return false;
  FilterInfo info{};
  if (VwStreamOpen(stream, 0, 0, &info, instance) != VW_OPEN_OK) return false;
  VwStreamSection(stream, instance);
  VwGetData(firstRecord_, instance);
  return true;
}

void CountingSession::ReadAll() {
  counts = {};
  io.counters() = {};  // the I/O object keeps every seek target; do not let them pile up
  VwSetData(firstRecord_, instance);
  VwStreamRead(stream, instance);
}

}  // namespace qadb::bench
