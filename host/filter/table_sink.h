// The table sink: the SO routines that turn what the filter delivers into a field list and, for
// each record, its cells in order and the record's end. A text the filter delivers whole is
// handed on where it lies; a long text arrives in chunks, which are joined into one cell in a
// buffer reused from cell to cell, so reading allocates nothing once the longest text has been
// seen. A null cell (SOCellText with no text) stays distinct from an empty one.
// Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/database/database_schema.h"
#include "host/database/skipping_records.h"
#include "host/filter/so_host.h"
#include "host/table/table.h"
#include "qafilter.h"

namespace qadb::host {

class FilterSession;

class TableSink : public so::SoHost<TableSink> {
 public:
  explicit TableSink(TableStage *consumer = nullptr) : consumer_(consumer) {}
  // The consumer receives the field list and the records; it must be set before VwStreamSection.
  void SetConsumer(TableStage *consumer) { consumer_ = consumer; }
  // The fields' types, put in the field list (optional; must outlive the sink).
  void SetSchema(const DatabaseSchema *schema) { schema_ = schema; }
  // The records whose cells the filter delivers for the fields 0, 2, 4, ... only: the sink puts
  // each cell in its field's column, the skipped ones null. With any, StartAt must name the record
  // each reading starts at (the filter's recordBlockPos); the sink follows the chain from there.
  void SetSkippingRecords(SkippingRecords records) {
    skippingRecords_ = std::move(records);
    skipping_ = false;
  }
  bool anySkipping() const { return !skippingRecords_.empty(); }
  void StartAt(uint32_t recordBlockPos) { skipping_ = skippingRecords_.At(recordBlockPos); }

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
  // The reading was set to go on elsewhere (VwSetData): whatever the last reading ended at, the
  // next one delivers records again.
  void Restart() {
    ended_ = false;
    stopped_ = false;
    passed_ = 0;
    chunkOpen_ = false;
    chunks_.clear();
  }
  // Cells beyond the field list, dropped (a record that delivered more cells than there are fields).
  uint64_t droppedCells() const { return droppedCells_; }

  // The SO routines, public for the adapter that registers them and for tests that drive the
  // sink directly.
  void OnFieldListBegin();
  void OnFieldListItem(const FieldInfo &info);
  void OnFieldListEnd();
  void OnCellText(const char *text);
  // A first chunk with `more` 0 is the whole text, handed on at once; a further chunk after it
  // would then be a cell of its own, as one without a beginning is (the filter never sends one).
  void OnCellTextFirst(const char *chunk, uint32_t length, uint32_t more);
  void OnCellTextNext(const char *chunk, uint32_t length, uint32_t more);
  // A whole record (SORecordCells): handed on as one row.
  void OnRecordCells(const char *record, uint32_t first, const uint8_t *ends, uint32_t count);
  uint32_t OnBreak(uint32_t kind, uint32_t value);

 private:
  void Chunk(const char *chunk, uint32_t length);
  // Cells go on as they come: a text at once, a long text once its last chunk is in (at the
  // next cell or the break).
  void PassCell(const Cell &cell);
  void PassOne(const Cell &cell);
  void PassSkippedField();
  void PassChunkedCell();

  TableStage *consumer_;
  const DatabaseSchema *schema_ = nullptr;
  std::vector<Field> fields_;
  bool fieldsDone_ = false;
  std::vector<Cell> row_;   // the cells of a record handed over whole, one per field
  std::string chunks_;      // the chunks of the long text being delivered, joined
  bool chunkOpen_ = false;  // the last cell was started by SOCellTextFirst
  size_t passed_ = 0;       // cells of the current record handed on (or dropped) so far
  uint64_t rows_ = 0;
  uint64_t droppedCells_ = 0;
  uint32_t lastBlockPos_ = 0;
  bool stopped_ = false;
  bool ended_ = false;  // the filter said the last record has been delivered
  SkippingRecords skippingRecords_;
  bool skipping_ = false;  // the record being delivered skips every second field
};

}  // namespace qadb::host
