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
class RecoveredMark : public TableStage {
 public:
  explicit RecoveredMark(TableStage &next) : next_(next) {}
  void SetMap(const RecoveryMap *map) { map_ = map; }

  void OnFields(const std::vector<Field> &fields) override;
  void OnCell(size_t index, const Cell &cell) override { next_.OnCell(index, cell); }
  bool OnRowEnd(size_t cells, uint32_t blockPos) override;

 private:
  TableStage &next_;
  const RecoveryMap *map_ = nullptr;
  size_t fields_ = 0;
  char digits_[12] = {};
};

// Passes everything on and ends the filter's reading after a stretch's last record; keeps whether
// the consumer behind it stopped the reading itself, and whether the last record came.
class StretchEnd : public TableStage {
 public:
  StretchEnd(TableStage &next, uint32_t last) : next_(next), last_(last) {}
  void OnFields(const std::vector<Field> &fields) override { next_.OnFields(fields); }
  void OnCell(size_t index, const Cell &cell) override { next_.OnCell(index, cell); }
  bool OnRowEnd(size_t cells, uint32_t blockPos) override {
    if (!next_.OnRowEnd(cells, blockPos)) stopped_ = true;
    if (blockPos == last_) reachedLast_ = true;
    return !stopped_ && !reachedLast_;
  }
  bool stopped() const { return stopped_; }
  bool reachedLast() const { return reachedLast_; }

 private:
  TableStage &next_;
  uint32_t last_;
  bool stopped_ = false;
  bool reachedLast_ = false;
};

// The map's records read into `next` (the consumer the reader's fields went to) a part at a time:
// each Read goes on where the one before stopped. Reader: SetConsumer, RestoreData,
// SetSkippingRecords, ReadRecords and readError, as DatabaseReader has them (the fuzzer drives a
// session so).
class MappedReading {
 public:
  explicit MappedReading(const RecoveryMap &map) : records_(map.records) {}
  // Reads until `next` stops the reading or every record is read; whether records remain.
  template <typename Reader>
  bool Read(Reader &reader, TableStage &next) {
    stopped_ = false;
    while (true) {
      if (!open_ && !Open(reader)) return false;
      StretchEnd end(next, records_[last_].pos);
      reader.SetConsumer(&end);
      reader.ReadRecords();
      reader.SetConsumer(&next);
      bool failed = reader.readError().failed();
      // A stretch is done at its last record, or when the filter's reading ended before it.
      if (end.reachedLast() || !end.stopped() || failed) {
        open_ = false;
        first_ = last_ + 1;
      }
      if (failed) return false;
      if (end.stopped()) {
        stopped_ = true;
        return open_ || first_ < records_.size();
      }
    }
  }
  // The last Read ended because the consumer stopped the reading.
  bool stopped() const { return stopped_; }

 private:
  // Positions the filter at the next stretch: the records it reads on through by itself, each
  // one's next the one after it.
  template <typename Reader>
  bool Open(Reader &reader) {
    if (first_ >= records_.size()) return false;
    SkippingRecords skipping;
    for (last_ = first_;; ++last_) {
      if (records_[last_].skips)
        skipping.Add(records_[last_].pos, last_ > first_ ? records_[last_ - 1].pos : 0);
      if (last_ + 1 == records_.size() || records_[last_].next != records_[last_ + 1].pos) break;
    }
    StreamSaveData position{};
    position.nextBlockPos = records_[first_].pos;
    position.recordBlockPos = records_[first_].pos;
    reader.RestoreData(position);
    reader.SetSkippingRecords(std::move(skipping));
    open_ = true;
    return true;
  }

  const std::vector<MappedRecord> &records_;
  size_t first_ = 0;  // the first record of the stretch to read (or being read)
  size_t last_ = 0;   // the last record of the open stretch
  bool open_ = false;
  bool stopped_ = false;
};

// Reads the map's records into `next` until it stops the reading; false when it did (or a read
// failed).
template <typename Reader>
bool ReadMapped(Reader &reader, const RecoveryMap &map, TableStage &next) {
  MappedReading reading(map);
  reading.Read(reader, next);
  return !reading.stopped() && !reader.readError().failed();
}

inline bool ReadMappedRecords(DatabaseReader &reader, const RecoveryMap &map, TableStage &next) {
  return ReadMapped(reader, map, next);
}

}  // namespace qadb::host
