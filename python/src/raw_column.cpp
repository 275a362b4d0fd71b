#include "src/raw_column.h"

#include <algorithm>

namespace qadb::python {

void RawColumn::Add(std::string_view text, bool null, ValueKind kind) {
  // A text goes whole into one block: into a new one when the last has no room for it.
  if (blocks_.empty() || blocks_.back().size() + text.size() > blocks_.back().capacity()) {
    blocks_.emplace_back();
    blocks_.back().reserve(std::max(kBlockBytes, text.size()));
  }
  blocks_.back().append(text);
  sizes_.push_back(static_cast<uint32_t>(text.size()));
  tags_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(kind) | (null ? kNull : 0)));
}

bool RawColumn::AllOf(ValueKind a, ValueKind b) const {
  for (uint8_t tag : tags_) {
    if ((tag & kNull) == 0 && tag != static_cast<uint8_t>(a) && tag != static_cast<uint8_t>(b)) return false;
  }
  return true;
}

void RawColumn::Release() {
  std::vector<std::string>().swap(blocks_);
  std::vector<uint32_t>().swap(sizes_);
  std::vector<uint8_t>().swap(tags_);
}

bool RawColumn::Reader::Next(RawCell *cell) {
  if (index_ >= column_.sizes_.size()) return false;
  size_t size = column_.sizes_[index_];
  // The text lies in the next block when it does not end inside this one, as Add placed it.
  if (offset_ + size > column_.blocks_[block_].size()) {
    ++block_;
    offset_ = 0;
  }
  uint8_t tag = column_.tags_[index_++];
  cell->text = std::string_view(column_.blocks_[block_].data() + offset_, size);
  cell->null = (tag & kNull) != 0;
  cell->kind = static_cast<ValueKind>(tag & ~kNull);
  offset_ += size;
  return true;
}

}  // namespace qadb::python
