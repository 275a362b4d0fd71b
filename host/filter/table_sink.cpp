#include "host/filter/table_sink.h"

#include <cstring>

#include "host/filter/filter_library.h"

namespace qadb::host {
namespace {

// The name member is NUL-terminated by the filter; never read past it all the same.
std::string NameOf(const FieldInfo &info) {
  size_t n = 0;
  while (n < QAFILTER_FIELD_NAME_SIZE && info.name[n] != '\0') ++n;
  return std::string(info.name, n);
}

}  // namespace

void TableSink::Register(FilterSession &session) {
  RegisterRoutines([&](VwUser user1, VwUser user2) { session.SetUser(user1, user2); },
                   [&](int16_t number, VwRoutine routine) { session.SetRoutine(number, routine); });
}

void TableSink::OnFieldListBegin() {
  fields_.clear();
  fieldsDone_ = false;
}

void TableSink::OnFieldListItem(const FieldInfo &info) {
  Field field;
  field.position = static_cast<uint32_t>(fields_.size() + 1);
  field.name = NameOf(info);
  field.kind = info.kind;
  field.alignment = info.alignment;
  field.width = info.width;
  // The definitions as the file holds them: the filter may have been shown others (stored values).
  if (schema_ != nullptr && !schema_->definitions.empty()) {
    field.format = schema_->ForField(fields_.size());
    field.alignment = field.format.align;
  }
  fields_.push_back(std::move(field));
}

void TableSink::OnFieldListEnd() {
  fieldsDone_ = true;
  passed_ = 0;
  row_.assign(fields_.size(), Cell{});
  if (consumer_ != nullptr) consumer_->OnFields(fields_);
}

// Every cell takes this path: the rare skipped field out of line, the rest inlined where the
// cells arrive.
[[gnu::always_inline]] inline void TableSink::PassCell(const Cell &cell) {
  if (skipping_ && passed_ > 0) PassSkippedField();
  PassOne(cell);
}

// The field before this one was skipped: its column is null.
void TableSink::PassSkippedField() {
  if (passed_ < fields_.size() && consumer_ != nullptr) consumer_->OnCell(passed_, Cell{});
  ++passed_;
}

[[gnu::always_inline]] inline void TableSink::PassOne(const Cell &cell) {
  if (passed_ >= fields_.size()) {
    ++droppedCells_;
  } else if (consumer_ != nullptr) {
    consumer_->OnCell(passed_, cell);
  }
  ++passed_;
}

void TableSink::PassChunkedCell() {
  if (!chunkOpen_) return;
  chunkOpen_ = false;
  PassCell({chunks_.data(), chunks_.size(), false});
  chunks_.clear();
}

void TableSink::OnCellText(const char *text) {
  if (!fieldsDone_) return;  // cells only belong to a table once its fields are known
  PassChunkedCell();
  PassCell(text == nullptr ? Cell{} : Cell{text, std::strlen(text), false});
}

void TableSink::OnCellTextFirst(const char *chunk, uint32_t length, uint32_t more) {
  if (!fieldsDone_) return;
  PassChunkedCell();
  if (more == 0) {  // the whole text in one chunk: nothing to gather
    PassCell({chunk != nullptr ? chunk : "", chunk != nullptr ? length : 0u, false});
    return;
  }
  Chunk(chunk, length);
}

// A further chunk belongs to the long text begun by SOCellTextFirst; one without a beginning
// starts a cell of its own rather than being glued to an unrelated one.
void TableSink::OnCellTextNext(const char *chunk, uint32_t length, uint32_t) {
  if (fieldsDone_) Chunk(chunk, length);
}

void TableSink::OnRecordCells(const char *record, uint32_t first, const uint8_t *ends, uint32_t count) {
  if (!fieldsDone_) return;
  PassChunkedCell();
  auto endOf = [ends](uint32_t k) { return static_cast<uint32_t>(ends[2 * k] + ends[2 * k + 1] * 256u); };
  uint32_t start = first;
  // The filter hands over whole only records that skip nothing, and never after a cell; any
  // other goes on cell by cell all the same.
  if (passed_ != 0 || skipping_ || consumer_ == nullptr) {
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t end = endOf(k);
      PassCell({record + start, end - start, false});
      start = end;
    }
    return;
  }
  size_t taken = count < row_.size() ? count : row_.size();
  for (size_t k = 0; k < taken; ++k) {
    uint32_t end = endOf(static_cast<uint32_t>(k));
    row_[k] = Cell{record + start, end - start, false};
    start = end;
  }
  droppedCells_ += count - taken;
  passed_ = count;
  consumer_->OnRow(row_.data(), taken);
}

void TableSink::Chunk(const char *chunk, uint32_t length) {
  chunkOpen_ = true;
  if (chunk != nullptr && length > 0) chunks_.append(chunk, length);
}

bool TableSink::Resume() {
  if (ended_) return false;
  stopped_ = false;
  return true;
}

uint32_t TableSink::OnBreak(uint32_t kind, uint32_t value) {
  // Kind 2 follows the last record: stop, or the filter would go on reading past the chain's end.
  if (kind == SO_BREAK_END_OF_DATA) {
    stopped_ = true;
    ended_ = true;
    return 1;
  }
  if (kind != SO_BREAK_RECORD || !fieldsDone_) return stopped_ ? 1 : 0;
  lastBlockPos_ = value;
  PassChunkedCell();
  size_t cells = passed_ < fields_.size() ? passed_ : fields_.size();
  passed_ = 0;
  ++rows_;
  if (!skippingRecords_.empty()) skipping_ = skippingRecords_.After(value);
  if (consumer_ != nullptr && !consumer_->OnRowEnd(cells, value)) stopped_ = true;
  return stopped_ ? 1 : 0;
}

}  // namespace qadb::host
