/*
 * Runs the filter over a database held in memory: an instance is allocated, a stream is brought up
 * over the bytes, the database is opened, and then it can be read in full as often as wanted.
 * Opening saves the position of the first record and every full read begins by restoring it, so
 * ReadAll needs a successful Open first.
 */
#include "counting_host.h"

#include "brelix.h"

namespace qadb::bench {

void RegisterCountingRoutines(FilterInstance *instance, DeliveryCounts *counts) {
  counts->RegisterWith(instance, &VwSetUser, &VwSetSoRtn);
}

CountingSession::CountingSession(const uint8_t *data, size_t size, uint32_t bufferKib) : io(data, size) {
  if (bufferKib != 0) {
    UTSetGlobalOption(QAFILTER_OPTION_BUFFER_KIB, &bufferKib, sizeof bufferKib);
  } else {
    UTClearGlobalOption(QAFILTER_OPTION_BUFFER_KIB);
  }
  instance = VwAllocProc();
  VwLocalUp(io.io(), &stream, instance);
  // The option is global, so it is cleared once this stream is up; otherwise a stream made later
  // would inherit this session's buffer size.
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
