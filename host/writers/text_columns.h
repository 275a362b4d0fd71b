// Which columns a server's typed columns cannot hold, so that the SQL for it declares them text:
// a column with values that are not what their type says, or with numbers longer than the
// dialect's decimal type holds (MySQL's DECIMAL(65,30): 35 integer and 30 fraction digits).
// It takes the cells StoredValues hands on, and stops after `limit` records. Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/table/table.h"
#include "host/values/stored_values.h"
#include "host/writers/sql_dialect.h"

namespace qadb::host {

class TextColumnScan : public TableConsumer {
 public:
  TextColumnScan(SqlDialect dialect, std::optional<uint64_t> limit) : dialect_(dialect), limit_(limit) {}
  void OnFields(const std::vector<Field> &fields) override;
  void OnCell(size_t index, const Cell &cell) override;
  bool OnRowEnd(size_t cells, uint32_t blockPos) override;

  const std::vector<Field> &fields() const { return fields_; }
  // Per column: numbers too long for the dialect's decimal type.
  const std::vector<bool> &tooLong() const { return tooLong_; }
  // Marks each field that must be a text column, from these and the values' doubts.
  void MarkTextColumns(const std::vector<ColumnDoubt> &doubts, std::vector<Field> *fields) const;

 private:
  SqlDialect dialect_;
  std::optional<uint64_t> limit_;
  uint64_t rows_ = 0;
  std::vector<Field> fields_;
  std::vector<bool> tooLong_;
};

// The warning for a column whose numbers the dialect's decimal type cannot hold.
std::string TooLongWarning(SqlDialect dialect, const std::string &column);

}  // namespace qadb::host
