/*
 * Renders held rows as JSON text through a writer, a buffer and a memory stream that end in one
 * reused string.
 */
#include "sqlite/json_row.h"

namespace qadb::sqlite {

JsonRow::JsonRow(const host::TableLayout &layout)
    : columns_(layout.columns.size()), buffer_(stream_.file(), 64u << 10), writer_(buffer_) {
  stream_.SetTarget(&text_);
  writer_.Begin(layout);
}

std::string_view JsonRow::Of(const host::HeldRow &row) {
  text_.clear();
  for (size_t i = 0; i < columns_; ++i) writer_.WriteCell(i, row.at(i));
  writer_.EndRow(columns_);
  // Bytes still in the buffer would be missing from text_.
  buffer_.Flush();
  std::string_view line = text_;
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

}  // namespace qadb::sqlite
