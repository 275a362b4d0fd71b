// One column's cells as read, kept until the column is converted: the texts end to end in blocks
// that never move as the column grows (no copy, little slack), and per cell its length and what it
// holds. Read back in order with a Reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/open_table.h"

namespace qadb::python {

struct RawCell {
  std::string_view text;
  bool null = true;
  ValueKind kind = ValueKind::kText;
};

class RawColumn {
 public:
  void Add(std::string_view text, bool null, ValueKind kind);
  size_t size() const { return sizes_.size(); }
  // True when every value is of kind a or b (null cells aside).
  bool AllOf(ValueKind a, ValueKind b) const;
  // Gives the memory back.
  void Release();
  // Empties the column but keeps its memory, to be filled again.
  void Clear();
  void Reserve(size_t cells);

  class Reader {
   public:
    explicit Reader(const RawColumn &column) : column_(column) {}
    // The next cell; false after the last.
    bool Next(RawCell *cell);

   private:
    const RawColumn &column_;
    size_t index_ = 0;
    size_t block_ = 0;
    size_t offset_ = 0;
  };

 private:
  static constexpr size_t kBlockBytes = size_t{1} << 20;
  static constexpr uint8_t kNull = 0x80;  // in a tag, beside the kind

  std::vector<std::string> blocks_;  // each filled up to the capacity it was given
  size_t filling_ = 0;               // the block Add fills (those after it are empty, kept for reuse)
  std::vector<uint32_t> sizes_;      // the length of each cell's text
  std::vector<uint8_t> tags_;        // each cell's kind, and kNull
};

}  // namespace qadb::python
