// A host whose SO routines only count what the filter delivers, so that a benchmark measures the
// filter and nothing else; and a session that opens a database in memory through the exported
// entry points with a chosen stream buffer size (host option 112).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/filter/so_host.h"
#include "memory_io.h"
#include "qafilter.h"

namespace qadb::bench {

// Only counting: the figures are the filter's own, with no host work in them. Only the cell and
// break routines are registered.
struct DeliveryCounts : so::SoHost<DeliveryCounts> {
  uint64_t cells = 0;       // SOCellText and SOCellTextFirst calls
  uint64_t chunks = 0;      // SOCellTextNext calls
  uint64_t nullCells = 0;   // SOCellText with no text
  uint64_t chunkBytes = 0;  // text delivered in chunks, whose lengths come with them
  uint64_t records = 0;     // breaks of kind 5

  void OnCellText(const char *text) {
    ++cells;
    if (text == nullptr) ++nullCells;
  }
  void OnCellTextFirst(const char *, uint32_t length, uint32_t) {
    ++cells;
    chunkBytes += length;
  }
  void OnCellTextNext(const char *, uint32_t length, uint32_t) {
    ++chunks;
    chunkBytes += length;
  }
  // Goes on after every record and stops at the end of the data.
  uint32_t OnBreak(uint32_t kind, uint32_t) {
    if (kind == SO_BREAK_RECORD) ++records;
    return kind == SO_BREAK_END_OF_DATA ? 1 : 0;
  }
};

class CountingSession {
 public:
  // bufferKib 0 leaves option 112 unset (the filter's default buffer).
  CountingSession(const uint8_t *data, size_t size, uint32_t bufferKib);
  ~CountingSession();
  CountingSession(const CountingSession &) = delete;
  CountingSession &operator=(const CountingSession &) = delete;

  // VwStreamOpen and VwStreamSection; keeps the reading position of the first record.
  bool Open();
  // Reads every record from the first one; the counts are reset first.
  void ReadAll();

  FilterInstance *instance = nullptr;
  BufferedStream *stream = nullptr;
  DeliveryCounts counts;
  testing::MemoryIo io;

 private:
  uint8_t firstRecord_[16] = {};
};

// Registers the counting routines on an instance, counting into counts.
void RegisterCountingRoutines(FilterInstance *instance, DeliveryCounts *counts);

}  // namespace qadb::bench
