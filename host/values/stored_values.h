// Between the table sink and a consumer: turns each cell of a typed field (the field's stored
// text, which the filter delivers unchanged when the file is presented with StoredPresentation)
// into its portable form and kind. A value that is not what its type says keeps its text and is
// counted, per column, with the first record it was seen in. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/table/table.h"
#include "host/values/stored_value.h"

namespace qadb::host {

struct ColumnDoubt {
  uint64_t count = 0;
  uint64_t firstRecord = 0;  // 1-based
};

class StoredValues : public TableStage {
 public:
  explicit StoredValues(TableStage *next) : next_(next) {}

  void OnFields(const std::vector<Field> &fields) override;
  void OnCell(size_t index, const Cell &cell) override;
  void OnRow(Cell *cells, size_t count) override;
  bool OnRowEnd(size_t cells, uint32_t blockPos) override;

  // An empty text is no value, as an empty number or date is (null), unless kept as the empty
  // text it is stored as.
  void KeepEmptyText(bool keep) { keepEmptyText_ = keep; }

  // One entry per column: the values kept as text.
  const std::vector<ColumnDoubt> &doubts() const { return doubts_; }
  // For a reading that starts further on (one range of records of several): the number of the
  // record that comes next, so that doubts name records as a reading from the start would.
  void StartAtRecord(uint64_t record) { record_ = record; }
  // Adds the doubts another reading of the same fields found.
  void Absorb(const std::vector<ColumnDoubt> &doubts);
  // The warnings, one per column that had such values ("column Qty: 3 values are not numbers,
  // kept as text (the first in record 17)").
  std::vector<std::string> Warnings(const std::vector<std::string> &columns) const;

 private:
  void Doubt(size_t index);
  // The cell of a typed column in its portable form (made in scratch where it must be rewritten).
  Cell Converted(size_t index, PortableConverter convert, const Cell &cell, PortableScratch &scratch);

  TableStage *next_;
  std::vector<Field> fields_;
  std::vector<PortableConverter> converters_;  // per column: null for a text column
  std::vector<ColumnDoubt> doubts_;
  uint64_t record_ = 1;
  bool keepEmptyText_ = false;
  PortableScratch scratch_;
  std::vector<PortableScratch> rowScratch_;  // per column: the cells of a row live side by side
  std::vector<size_t> typedColumns_;         // those with a converter, in order
  std::vector<size_t> textColumns_;          // the others
};

}  // namespace qadb::host
