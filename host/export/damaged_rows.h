// Leaves out the rows of damaged records (--salvage): passes everything else on to the consumer
// behind it. Records are counted in the order the filter delivers them, as the chain check does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/table/table.h"

namespace qadb::host {

class DamagedRowsLeftOut : public TableStage {
 public:
  explicit DamagedRowsLeftOut(TableStage &next) : next_(&next) {}
  void SetNext(TableStage &next) { next_ = &next; }
  // Record numbers (1-based), sorted; set before the records are read.
  void LeaveOut(std::vector<uint64_t> damaged) { damaged_ = std::move(damaged); }
  // Told the number of the record that comes next whenever one is left out, for a consumer
  // behind this one that numbers the records it sees.
  void WhenLeftOut(std::function<void(uint64_t next)> leftOut) { leftOut_ = std::move(leftOut); }

  void OnFields(const std::vector<Field> &fields) override { next_->OnFields(fields); }
  void OnCell(size_t index, const Cell &cell) override {
    if (!Damaged(record_ + 1)) next_->OnCell(index, cell);
  }
  void OnRow(Cell *cells, size_t count) override {
    if (!Damaged(record_ + 1)) next_->OnRow(cells, count);
  }
  bool OnRowEnd(size_t cells, uint32_t blockPos) override {
    uint64_t record = NextRecord();
    if (!Damaged(record)) return next_->OnRowEnd(cells, blockPos);
    if (leftOut_) leftOut_(record + 1);
    return true;  // the whole records after it are still to come
  }

 private:
  uint64_t NextRecord() { return ++record_; }
  // Most databases are whole: then no cell pays for the search.
  bool Damaged(uint64_t record) const {
    return !damaged_.empty() && std::binary_search(damaged_.begin(), damaged_.end(), record);
  }

  TableStage *next_;
  std::vector<uint64_t> damaged_;  // sorted record numbers
  std::function<void(uint64_t)> leftOut_;
  uint64_t record_ = 0;  // records seen so far
};

}  // namespace qadb::host
