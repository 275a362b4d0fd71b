#include "host/filter/table_sink.h"

#include <cstring>

#include "host/filter/filter_library.h"

namespace qadb::host {
namespace {

TableSink *Sink(VwUser user1) { return reinterpret_cast<TableSink *>(user1); }

uint32_t QAFILTER_CDECL OnBreak(uint32_t kind, uint32_t value, VwUser user1, VwUser) {
  return Sink(user1)->Break(kind, value);
}
void QAFILTER_CDECL OnCellText(const char *text, VwUser user1, VwUser) { Sink(user1)->CellText(text); }
void QAFILTER_CDECL OnCellTextFirst(const char *chunk, uint32_t length, uint32_t more, VwUser user1, VwUser) {
  Sink(user1)->CellChunk(chunk, length, true, more != 0);
}
void QAFILTER_CDECL OnCellTextNext(const char *chunk, uint32_t length, uint32_t, VwUser user1, VwUser) {
  Sink(user1)->CellChunk(chunk, length, false);
}
void QAFILTER_CDECL OnFieldListBegin(VwUser user1, VwUser) { Sink(user1)->FieldListBegin(); }
void QAFILTER_CDECL OnFieldListItem(const FieldInfo *info, VwUser user1, VwUser) {
  Sink(user1)->FieldListItem(*info);
}
void QAFILTER_CDECL OnFieldListEnd(VwUser user1, VwUser) { Sink(user1)->FieldListEnd(); }

template <typename F>
VwRoutine Routine(F f) {
  return reinterpret_cast<VwRoutine>(f);
}

// The name member is NUL-terminated by the filter; never read past it all the same.
std::string NameOf(const FieldInfo &info) {
  size_t n = 0;
  while (n < QAFILTER_FIELD_NAME_SIZE && info.name[n] != '\0') ++n;
  return std::string(info.name, n);
}

}  // namespace

void TableSink::Register(FilterSession &session) {
  session.SetUser(reinterpret_cast<VwUser>(this), 0);
  session.SetRoutine(SO_BREAK, Routine(&OnBreak));
  session.SetRoutine(SO_CELL_TEXT, Routine(&OnCellText));
  session.SetRoutine(SO_CELL_TEXT_FIRST, Routine(&OnCellTextFirst));
  session.SetRoutine(SO_CELL_TEXT_NEXT, Routine(&OnCellTextNext));
  session.SetRoutine(SO_FIELD_LIST_BEGIN, Routine(&OnFieldListBegin));
  session.SetRoutine(SO_FIELD_LIST_ITEM, Routine(&OnFieldListItem));
  session.SetRoutine(SO_FIELD_LIST_END, Routine(&OnFieldListEnd));
}

void TableSink::FieldListBegin() {
  fields_.clear();
  fieldsDone_ = false;
}

void TableSink::FieldListItem(const FieldInfo &info) {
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

void TableSink::FieldListEnd() {
  fieldsDone_ = true;
  passCells_ = consumer_ != nullptr && consumer_->TakesCells();
  passed_ = 0;
  spans_.reserve(fields_.size());
  cells_.reserve(fields_.size());
  if (consumer_ != nullptr) consumer_->OnFields(fields_);
}

void TableSink::StartCell(bool null) {
  spans_.push_back({bytes_.size(), 0, null});
  chunkOpen_ = false;
}

void TableSink::PassCell(const Cell &cell) {
  if (passed_ < fields_.size()) {
    consumer_->OnCell(passed_, cell);
  } else {
    ++droppedCells_;
  }
  ++passed_;
}

void TableSink::PassChunkedCell() {
  if (!chunkOpen_) return;
  chunkOpen_ = false;
  PassCell({bytes_.data(), bytes_.size(), false});
  bytes_.clear();
}

uint32_t TableSink::EndPassedRow(uint32_t blockPos) {
  PassChunkedCell();
  size_t cells = passed_ < fields_.size() ? passed_ : fields_.size();
  passed_ = 0;
  ++rows_;
  if (!consumer_->OnRowEnd(cells, blockPos)) stopped_ = true;
  return stopped_ ? 1 : 0;
}

void TableSink::CellText(const char *text) {
  if (!fieldsDone_) return;  // cells only belong to a table once its fields are known
  if (passCells_) {
    PassChunkedCell();
    PassCell(text == nullptr ? Cell{} : Cell{text, std::strlen(text), false});
    return;
  }
  if (text == nullptr) {
    StartCell(true);
    return;
  }
  StartCell(false);
  std::string_view view(text);
  bytes_.append(view);
  spans_.back().size = view.size();
}

void TableSink::CellChunk(const char *chunk, uint32_t length, bool first, bool more) {
  if (!fieldsDone_) return;
  // A further chunk belongs to the long text begun by SOCellTextFirst; one without a beginning
  // starts a cell of its own rather than being glued to an unrelated one.
  if (passCells_) {
    if (first) PassChunkedCell();
    if (first && !more) {  // the whole text in one chunk: nothing to gather
      PassCell({chunk != nullptr ? chunk : "", chunk != nullptr ? length : 0u, false});
      return;
    }
    chunkOpen_ = true;
    if (chunk != nullptr && length > 0) bytes_.append(chunk, length);
    return;
  }
  if (first || !chunkOpen_) StartCell(false);
  chunkOpen_ = true;
  if (chunk != nullptr && length > 0) {
    bytes_.append(chunk, length);
    spans_.back().size += length;
  }
}

bool TableSink::Resume() {
  if (ended_) return false;
  stopped_ = false;
  return true;
}

uint32_t TableSink::Break(uint32_t kind, uint32_t value) {
  // Kind 2 follows the last record: stop, or the filter would go on reading past the chain's end.
  if (kind == SO_BREAK_END_OF_DATA) {
    stopped_ = true;
    ended_ = true;
    return 1;
  }
  if (kind != SO_BREAK_RECORD || !fieldsDone_) return stopped_ ? 1 : 0;
  lastBlockPos_ = value;
  if (passCells_) return EndPassedRow(value);
  // The row always has one cell per field: cells a record skipped are null, extra ones dropped.
  size_t width = fields_.size();
  if (spans_.size() > width) {
    droppedCells_ += spans_.size() - width;
    spans_.resize(width);
  }
  cells_.clear();
  for (const Span &span : spans_) cells_.push_back({bytes_.data() + span.offset, span.size, span.null});
  while (cells_.size() < width) cells_.push_back({bytes_.data(), 0, true});
  ++rows_;
  bool more = consumer_ == nullptr || consumer_->OnRow(cells_, value);
  bytes_.clear();
  spans_.clear();
  chunkOpen_ = false;
  if (!more) stopped_ = true;
  return stopped_ ? 1 : 0;
}

}  // namespace qadb::host
