// A record as one JSON object, written by the JSON Lines export's own writer: the table-valued
// function's row, whose columns cannot be the database's (SQLite fixes a function's columns
// before it sees its arguments).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/platform/memory_stream.h"
#include "host/writers/held_row.h"
#include "host/writers/jsonl_writer.h"
#include "host/writers/output_buffer.h"

namespace qadb::sqlite {

class JsonRow {
 public:
  explicit JsonRow(const host::TableLayout &layout);
  // The row's cells (in UTF-8) as a JSON object, valid until the next call.
  std::string_view Of(const host::HeldRow &row);

 private:
  size_t columns_;
  std::string text_;
  host::MemoryStream stream_;
  host::OutputBuffer buffer_;
  host::JsonlWriter writer_;
};

}  // namespace qadb::sqlite
