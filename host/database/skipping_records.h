// The records read with every second field left out (qaformat::SkipsEverySecondField): the
// filter delivers cells for the field indices 0, 2, 4, ... only. The chain walk finds them, so
// that the table sink knows before a record's cells arrive whether they skip. Portable.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qadb::host {

class SkippingRecords {
 public:
  // A skipping record's block position and that of the record before it in the chain (0 for the
  // chain's first record); added in chain order, in which positions ascend.
  void Add(uint32_t blockPos, uint32_t previousRecord) {
    positions_.push_back(blockPos);
    previous_.push_back(previousRecord);
  }
  bool empty() const { return positions_.empty(); }
  // Whether the record whose block is at blockPos skips.
  bool At(uint32_t blockPos) const { return Holds(positions_, blockPos); }
  // Whether the record after the one whose block is at blockPos skips.
  bool After(uint32_t blockPos) const { return Holds(previous_, blockPos); }

 private:
  static bool Holds(const std::vector<uint32_t> &sorted, uint32_t pos) {
    return std::binary_search(sorted.begin(), sorted.end(), pos);
  }
  std::vector<uint32_t> positions_;
  std::vector<uint32_t> previous_;
};

}  // namespace qadb::host
