// The table sink: the SO routines that turn what the filter delivers into a field list and rows
// of cells. Long texts arrive in chunks and are joined into one cell; a null cell (SOCellText with
// no text) stays distinct from an empty one. Cell bytes live in buffers that are reused from row
// to row, so reading allocates nothing once the widest row has been seen.
// Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/schema/database_schema.h"
#include "host/values/value_kind.h"
#include "qafilter.h"

namespace qadb::host {

class FilterSession;

struct Field {
  uint32_t position = 0;   // 1-based
  std::string name;        // bytes in the database's code page; empty for an unnamed field
  uint32_t kind = 0;       // QAFILTER_KIND_TEXT or QAFILTER_KIND_OTHER
  uint32_t alignment = 0;  // 1, 2 or 3
  uint32_t width = 0;
  FieldFormat format;       // the type the database gives the field (text when not known)
  bool textValues = false;  // some stored values are not what the type says, so kept as text
};

// A cell's bytes; valid until the consumer's OnRow returns.
struct Cell {
  const char *data = nullptr;
  size_t size = 0;
  bool null = true;
  ValueKind kind = ValueKind::kText;
  std::string_view text() const { return {data, size}; }
};

// What the sink hands on. OnRow answers false to stop the reading after this row.
class TableConsumer {
 public:
  virtual ~TableConsumer() = default;
  virtual void OnFields(const std::vector<Field> &fields) = 0;
  virtual bool OnRow(std::span<const Cell> cells, uint32_t blockPos) = 0;

  // A consumer that takes cells as they arrive answers true, and then gets OnCell for each cell
  // of a row in order (at most one per field; a cell's bytes are valid only during the call) and
  // OnRowEnd, with the number of cells the row had, in place of OnRow.
  virtual bool TakesCells() const { return false; }
  virtual void OnCell(size_t /*index*/, const Cell & /*cell*/) {}
  virtual bool OnRowEnd(size_t /*cells*/, uint32_t /*blockPos*/) { return true; }
};

class TableSink {
 public:
  explicit TableSink(TableConsumer *consumer = nullptr) : consumer_(consumer) {}
  // The consumer receives the field list and the rows; it must be set before VwStreamSection.
  void SetConsumer(TableConsumer *consumer) { consumer_ = consumer; }
  // The fields' types, put in the field list (optional; must outlive the sink).
  void SetSchema(const DatabaseSchema *schema) { schema_ = schema; }

  // VwSetUser with this sink and VwSetSoRtn for the routines the filter delivers through.
  void Register(FilterSession &session);

  const std::vector<Field> &fields() const { return fields_; }
  uint64_t rows() const { return rows_; }
  // Block position of the last record delivered (how far into the file the reading is).
  uint32_t lastBlockPos() const { return lastBlockPos_; }
  bool stopped() const { return stopped_; }
  // After a consumer stopped the reading, lets the next VwStreamRead go on with the following
  // record; false once the data has ended (there is nothing to go on with).
  bool Resume();
  bool ended() const { return ended_; }
  // Cells beyond the field list, dropped (a record that delivered more cells than there are fields).
  uint64_t droppedCells() const { return droppedCells_; }

  // The SO routines' work, public for the routines and for tests that drive the sink directly.
  void FieldListBegin();
  void FieldListItem(const FieldInfo &info);
  void FieldListEnd();
  void CellText(const char *text);
  // `more` is what the filter says of a first chunk: false when no further chunk follows. A
  // consumer that takes cells gets such a text at once; a further chunk after it would then be a
  // cell of its own, as one without a beginning is (the filter never sends one).
  void CellChunk(const char *chunk, uint32_t length, bool first, bool more = true);
  uint32_t Break(uint32_t kind, uint32_t value);

 private:
  struct Span {
    size_t offset;
    size_t size;
    bool null;
  };
  void StartCell(bool null);
  // Cells straight to a consumer that takes them: a text at once, a long text once its last
  // chunk is in (at the next cell or the break).
  void PassCell(const Cell &cell);
  void PassChunkedCell();
  uint32_t EndPassedRow(uint32_t blockPos);

  TableConsumer *consumer_;
  const DatabaseSchema *schema_ = nullptr;
  std::vector<Field> fields_;
  bool fieldsDone_ = false;
  std::string bytes_;        // every cell of the current row, end to end
  std::vector<Span> spans_;  // where each cell of the current row lies in bytes_
  std::vector<Cell> cells_;  // the row handed to the consumer
  bool chunkOpen_ = false;   // the last cell was started by SOCellTextFirst
  bool passCells_ = false;   // the consumer takes cells one at a time
  size_t passed_ = 0;        // cells of the current row handed on (or dropped) so far
  uint64_t rows_ = 0;
  uint64_t droppedCells_ = 0;
  uint32_t lastBlockPos_ = 0;
  bool stopped_ = false;
  bool ended_ = false;  // the filter said the last record has been delivered
};

}  // namespace qadb::host
