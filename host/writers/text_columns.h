// What a server's typed columns must hold, from a first reading of the values: the columns the
// SQL for it declares text (values that are not what their type says, or numbers longer than the
// dialect's decimal type holds: MySQL's DECIMAL at most 65 digits, 30 after the point), and each
// column's extent (the widest number, the longest text) that its declared type is made from.
// It takes the cells StoredValues hands on, and stops after `limit` records. Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/table/table.h"
#include "host/values/stored_values.h"
#include "host/writers/sql_dialect.h"

namespace qadb::host {

class TextColumnScan : public TableStage {
 public:
  TextColumnScan(SqlDialect dialect, std::optional<uint64_t> limit) : dialect_(dialect), limit_(limit) {}
  void OnFields(const std::vector<Field> &fields) override;
  void OnCell(size_t index, const Cell &cell) override;
  bool OnRowEnd(size_t cells, uint32_t blockPos) override;

  const std::vector<Field> &fields() const { return fields_; }
  // Per column: numbers too long for the dialect's decimal type.
  const std::vector<bool> &tooLong() const { return tooLong_; }
  // Marks each field that must be a text column, from these and the values' doubts, and gives
  // each its values' extent.
  void MarkTextColumns(const std::vector<ColumnDoubt> &doubts, std::vector<Field> *fields) const;

 private:
  SqlDialect dialect_;
  std::optional<uint64_t> limit_;
  uint64_t rows_ = 0;
  std::vector<Field> fields_;
  std::vector<bool> tooLong_;
  std::vector<ValueExtent> extents_;
};

// The warning for a column whose numbers the dialect's decimal type cannot hold.
std::string TooLongWarning(SqlDialect dialect, const std::string &column);

}  // namespace qadb::host
