#include "host/filter/recovered_reading.h"

#include <algorithm>
#include <cstdio>

namespace qadb::host {
namespace {

// Passes everything on and ends the filter's reading after the stretch's last record; keeps
// whether the consumer behind it stopped the reading itself.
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

}  // namespace

void RecoveredMark::OnFields(const std::vector<Field> &fields) {
  fields_ = fields.size();
  std::vector<Field> marked = fields;
  Field position;
  position.position = static_cast<uint32_t>(fields.size() + 1);
  position.name = kRecoveredColumn;
  position.kind = QAFILTER_KIND_OTHER;
  position.alignment = 2;
  position.format.type = FieldType::kNumber;
  position.format.align = 2;
  marked.push_back(std::move(position));
  next_.OnFields(marked);
}

bool RecoveredMark::OnRowEnd(size_t cells, uint32_t blockPos) {
  for (size_t k = cells; k < fields_; ++k) next_.OnCell(k, Cell{});
  Cell mark;
  if (map_ != nullptr) {
    auto at = std::lower_bound(map_->records.begin(), map_->records.end(), blockPos,
                               [](const MappedRecord &r, uint32_t pos) { return r.pos < pos; });
    if (at != map_->records.end() && at->pos == blockPos && at->origin != RecordOrigin::kChain) {
      int n = std::snprintf(digits_, sizeof digits_, "%u", static_cast<unsigned>(blockPos));
      mark = {digits_, static_cast<size_t>(n), false, ValueKind::kInteger};
    }
  }
  next_.OnCell(fields_, mark);
  return next_.OnRowEnd(fields_ + 1, blockPos);
}

bool ReadMappedRecords(DatabaseReader &reader, const RecoveryMap &map, TableConsumer &next) {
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
    if (end.stopped() || !reader.readError().empty()) return false;
    first = last + 1;
  }
  return true;
}

}  // namespace qadb::host
