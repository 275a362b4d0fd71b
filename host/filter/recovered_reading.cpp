/*
 * Appends one column to the rows passing through, holding the block position of a record whose
 * origin is not the chain, and fills short rows so that the column keeps its index.
 */
#include "host/filter/recovered_reading.h"

#include <algorithm>
#include <cstdio>

namespace qadb::host {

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
  // With 4 fields and 2 cells delivered, cells 2 and 3 are sent empty and the mark becomes cell 4.
  for (size_t k = cells; k < fields_; ++k) next_.OnCell(k, Cell{});
  Cell mark;
  if (map_ != nullptr) {
    // The binary search relies on the map's records ascending by pos.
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

}  // namespace qadb::host
