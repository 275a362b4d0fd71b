// The cells of one row, kept by a writer that can only write a row once the whole of it is in:
// an SQLite insert binds every column at once, and a sheet row cannot be taken back once written.
// Each cell's bytes are followed by a NUL, for libraries that take NUL-terminated texts. The
// buffers are reused from row to row, so holding allocates nothing once the widest row is seen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/table/table.h"
#include "host/writers/table_writer.h"

namespace qadb::host {

class HeldRow {
 public:
  // Cells come in column order, at most one per column; a column skipped on the way is null.
  void AddNull(size_t index) { Skip(index + 1); }
  void Add(size_t index, std::string_view text, ValueKind kind) {
    Skip(index);
    spans_[index] = {bytes_.size(), text.size(), false, kind};
    size_ = index + 1;
    bytes_.append(text);
    bytes_.push_back('\0');
  }
  size_t size() const { return size_; }
  // Column i's cell, its data NUL-terminated; a null cell for a column the row has no cell for.
  Cell at(size_t i) const {
    if (i >= size_ || spans_[i].null) return Cell{};
    return {bytes_.data() + spans_[i].offset, spans_[i].size, false, spans_[i].kind};
  }
  void Clear() {
    bytes_.clear();
    size_ = 0;
  }

 private:
  struct Span {
    size_t offset = 0;
    size_t size = 0;
    bool null = true;
    ValueKind kind = ValueKind::kText;
  };
  void Skip(size_t to) {
    if (to >= spans_.size()) spans_.resize(to + 1);  // the row's width, once
    for (; size_ < to; ++size_) spans_[size_].null = true;
  }

  std::string bytes_;
  std::vector<Span> spans_;  // one per column seen; the first size_ belong to the row
  size_t size_ = 0;
};

// A writer that holds each row's cells, converted, until EndRow writes the row from held_.
class RowHoldingWriter : public TableWriter {
 public:
  void WriteCell(size_t index, const Cell &cell) override {
    if (cell.null) {
      held_.AddNull(index);
    } else {
      held_.Add(index, ToOutput(cell), cell.kind);
    }
  }

 protected:
  HeldRow held_;
};

}  // namespace qadb::host
