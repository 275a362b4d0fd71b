// The table vocabulary every stage speaks: the field list, a record's cells, and the consumer
// that receives them in order. Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/table/field_format.h"
#include "host/table/value_kind.h"
#include "qafilter.h"

namespace qadb::host {

// What a first reading found in a column's values, from which the SQL for a server declares its
// type (the widest decimal, the longest text); not known unless that reading was made.
struct ValueExtent {
  bool known = false;
  uint32_t integerDigits = 0;   // the most digits before the point, of the numbers
  uint32_t fractionDigits = 0;  // the most after it
  bool fraction = false;        // a number with a fraction was seen
  uint64_t longestText = 0;     // the longest value in bytes, as read (a character each in a code page)
};

struct Field {
  uint32_t position = 0;   // 1-based
  std::string name;        // bytes in the database's code page; empty for an unnamed field
  uint32_t kind = 0;       // QAFILTER_KIND_TEXT or QAFILTER_KIND_OTHER
  uint32_t alignment = 0;  // 1, 2 or 3
  uint32_t width = 0;
  FieldFormat format;       // the type the database gives the field (text when not known)
  bool textValues = false;  // some stored values are not what the type says, so kept as text
  ValueExtent extent;       // what the values need, where a first reading found it
};

// A cell's bytes; valid only during the call that hands the cell on.
struct Cell {
  const char *data = nullptr;
  size_t size = 0;
  bool null = true;
  ValueKind kind = ValueKind::kText;
  std::string_view text() const { return {data, size}; }
};

// One stage the table passes through, as the sink hands it on (host/filter/table_sink.h, the
// filter's side): damaged records left out, stored values checked, the rows of one range counted,
// and last a WriterStage handing it to a format's TableWriter, or a front end's own consumer.
// Each gets the field list, then for each record OnCell for its cells in order (index 0 up, one
// per field, none left out) and OnRowEnd with the number of cells the record had; the fields after
// them have no value. A record that skips every second field has a null cell for each field it
// skips. OnRowEnd answers false to stop the reading after this record.
class TableStage {
 public:
  virtual ~TableStage() = default;
  virtual void OnFields(const std::vector<Field> &fields) = 0;
  virtual void OnCell(size_t index, const Cell &cell) = 0;
  // A record's cells at once, from index 0 (what OnCell would have been given one by one, which
  // it is unless the consumer takes rows), valid only during the call; its OnRowEnd follows. A
  // consumer may rewrite the cells before it hands them on.
  virtual void OnRow(Cell *cells, size_t count) {
    for (size_t i = 0; i < count; ++i) OnCell(i, cells[i]);
  }
  virtual bool OnRowEnd(size_t cells, uint32_t blockPos) = 0;
};

}  // namespace qadb::host
