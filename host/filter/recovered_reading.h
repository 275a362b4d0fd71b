// Reading the records of a recovery map (host/database/recovery.h) through the filter: the map's
// records in file order, the filter positioned at the first record of each stretch it reads on
// through by itself and stopped after its last, so every cell is the filter's reading of the
// file's bytes. And the column that marks each recovered record with its block's position.
#pragma once

#include <cstdint>
#include <vector>

#include "host/database/recovery.h"
#include "host/filter/database_reader.h"
#include "host/table/table.h"

namespace qadb::host {

// The added column's name: no field's column is named so (names are made unique after it).
inline constexpr char kRecoveredColumn[] = "qadb_recovered_at";

// Adds a last column: the block position of each recovered record, null for one the chain
// reaches. Set the map before the records are read.
class RecoveredMark : public TableConsumer {
 public:
  explicit RecoveredMark(TableConsumer &next) : next_(next) {}
  void SetMap(const RecoveryMap *map) { map_ = map; }

  void OnFields(const std::vector<Field> &fields) override;
  void OnCell(size_t index, const Cell &cell) override { next_.OnCell(index, cell); }
  bool OnRowEnd(size_t cells, uint32_t blockPos) override;

 private:
  TableConsumer &next_;
  const RecoveryMap *map_ = nullptr;
  size_t fields_ = 0;
  char digits_[12] = {};
};

// Passes everything on and ends the filter's reading after a stretch's last record; keeps whether
// the consumer behind it stopped the reading itself.
class StretchEnd : public TableConsumer {
 public:
  StretchEnd(TableConsumer &next, uint32_t last) : next_(next), last_(last) {}
  void OnFields(const std::vector<Field> &fields) override { next_.OnFields(fields); }
  void OnCell(size_t index, const Cell &cell) override { next_.OnCell(index, cell); }
  bool OnRowEnd(size_t cells, uint32_t blockPos) override {
    if (!next_.OnRowEnd(cells, blockPos)) stopped_ = true;
    return !stopped_ && blockPos != last_;
  }
  bool stopped() const { return stopped_; }

 private:
  TableConsumer &next_;
  uint32_t last_;
  bool stopped_ = false;
};

// Reads the map's records into `next` (the consumer the reader's fields went to) until it stops
// the reading; false when it did. Reader: SetConsumer, RestoreData, SetSkippingRecords,
// ReadRecords and readError, as DatabaseReader has them (the fuzzer drives a session so).
template <typename Reader>
bool ReadMapped(Reader &reader, const RecoveryMap &map, TableConsumer &next) {
  const std::vector<MappedRecord> &records = map.records;
  for (size_t first = 0; first < records.size();) {
    // The stretch the filter reads on through by itself: each record's next is the one after it.
    size_t last = first;
    SkippingRecords skipping;
    for (;; ++last) {
      if (records[last].skips) skipping.Add(records[last].pos, last > first ? records[last - 1].pos : 0);
      if (last + 1 == records.size() || records[last].next != records[last + 1].pos) break;
    }
    StretchEnd end(next, records[last].pos);
    reader.SetConsumer(&end);
    StreamSaveData position{};
    position.nextBlockPos = records[first].pos;
    position.recordBlockPos = records[first].pos;
    reader.RestoreData(position);
    reader.SetSkippingRecords(std::move(skipping));
    reader.ReadRecords();
    reader.SetConsumer(&next);
    if (end.stopped() || reader.readError().failed()) return false;
    first = last + 1;
  }
  return true;
}

inline bool ReadMappedRecords(DatabaseReader &reader, const RecoveryMap &map, TableConsumer &next) {
  return ReadMapped(reader, map, next);
}

}  // namespace qadb::host
