// A host that registers every SO routine the filter calls and records each call, and a session
// that drives one database through the exported entry points.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/filter/so_host.h"
#include "memory_io.h"
#include "qafilter.h"

namespace qadb::testing {

struct SoEvent {
  enum Kind {
    kSectionKind,
    kFieldListBegin,
    kFieldListItem,
    kFieldListEnd,
    kCellText,
    kCellTextFirst,
    kCellTextNext,
    kRecordCells,  // SORecordCells: the record's cells in `cells`
    kBreak
  };
  Kind kind = kBreak;
  std::string text;   // cell text or chunk (chunks: exactly `length` bytes)
  bool null = false;  // SOCellText with a null pointer
  uint32_t a = 0;     // break kind / chunk length / section kind
  uint32_t b = 0;     // break value / chunk `more`
  uint32_t c = 0;
  FieldInfo field{};  // SOFieldListItem
  std::vector<std::string> cells;
};

class RecordingHost : public so::SoHost<RecordingHost> {
 public:
  std::vector<SoEvent> events;
  // The answer to each break; answers 0 unless set.
  std::function<uint32_t(uint32_t kind, uint32_t value)> breakAnswer;
  // Whether Register also registers SORecordCells (off: the host takes every record cell by cell).
  bool takesWholeRecords = false;

  // VwSetUser with this host, then VwSetSoRtn for every routine the filter calls.
  void Register(FilterInstance *instance);

  std::vector<FieldInfo> Fields() const;
  // Cells grouped by record (one row per kind 5 break); chunks joined, a null cell as "<null>",
  // a record handed over whole as its cells.
  std::vector<std::vector<std::string>> Rows() const;
  std::vector<std::pair<uint32_t, uint32_t>> Breaks() const;
  void Clear() { events.clear(); }

  // The SO routines, each recorded as one event.
  uint32_t OnBreak(uint32_t kind, uint32_t value);
  void OnCellText(const char *text);
  void OnCellTextFirst(const char *chunk, uint32_t length, uint32_t more);
  void OnCellTextNext(const char *chunk, uint32_t length, uint32_t more);
  void OnFieldListBegin();
  void OnFieldListItem(const FieldInfo &field);
  void OnFieldListEnd();
  void OnSectionKind(uint32_t kind, uint32_t value1, uint32_t value2);
  void OnRecordCells(const char *record, uint32_t first, const uint8_t *ends, uint32_t count);

 private:
  void Chunk(SoEvent::Kind kind, const char *chunk, uint32_t length, uint32_t more);
};

class FilterSession {
 public:
  explicit FilterSession(std::vector<uint8_t> bytes, MemoryIoOptions options = {});
  ~FilterSession();
  FilterSession(const FilterSession &) = delete;
  FilterSession &operator=(const FilterSession &) = delete;

  uint32_t Open();
  uint32_t Section();
  uint32_t Read();
  uint32_t ReadRecord(uint32_t blockPos);

  FilterInstance *instance = nullptr;
  BufferedStream *stream = nullptr;
  FilterInfo info{};
  RecordingHost host;
  MemoryIo io;
};

}  // namespace qadb::testing
