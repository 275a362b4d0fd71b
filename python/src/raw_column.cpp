#include "src/raw_column.h"

#include <algorithm>

namespace qadb::python {

void RawColumn::Add(std::string_view text, bool null, ValueKind kind) {
  // A text goes whole into one block: into the next one when this one has no room for it.
  if (blocks_.empty()) blocks_.emplace_back().reserve(kBlockBytes);
  if (blocks_[filling_].size() + text.size() > blocks_[filling_].capacity()) {
    if (++filling_ == blocks_.size()) blocks_.emplace_back();
    size_t room = std::max(kBlockBytes, text.size());
    if (blocks_[filling_].capacity() < room) blocks_[filling_].reserve(room);
  }
  blocks_[filling_].append(text);
  sizes_.push_back(static_cast<uint32_t>(text.size()));
  tags_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(kind) | (null ? kNull : 0)));
}

bool RawColumn::AllOf(ValueKind a, ValueKind b) const {
  for (uint8_t tag : tags_) {
    if ((tag & kNull) == 0 && tag != static_cast<uint8_t>(a) && tag != static_cast<uint8_t>(b)) return false;
  }
  return true;
}

void RawColumn::Clear() {
  for (std::string &block : blocks_) block.clear();
  filling_ = 0;
  sizes_.clear();
  tags_.clear();
}

void RawColumn::Reserve(size_t cells) {
  sizes_.reserve(cells);
  tags_.reserve(cells);
}

void RawColumn::Release() {
  filling_ = 0;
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
