/*
 * Streams a range of records out of a database in growing batches and hands them over one at a
 * time. Cells flow from the reader through the filter of used columns, then through the
 * stored-value conversion where the table asks for it, into the batch that answers the cell calls.
 * Open must succeed before Start, because it connects that pipeline, and Start must set the range
 * before Next.
 */
#include "sqlite/record_cursor.h"

#include <algorithm>

#include "sqlite/error_words.h"

namespace qadb::sqlite {

RecordCursor::RecordCursor(const DatabaseTable &table)
    : table_(table), reader_(table.library()), values_(&batch_), batch_(&table.transcoder()) {
  bool stored = table.options().values == host::ValueMode::kStored;
  used_.SetNext(stored ? static_cast<host::TableStage *>(&values_) : &batch_);
}

bool RecordCursor::Open(std::string *error) {
  const std::string &in = table_.options().path;
  host::Error why;
  if (!reader_.Open(in, &why, table_.options().values)) {
    *error = ErrorWords(in, why);
    return false;
  }
  // The record positions come from the table's own walk of the file, so they mean nothing in a
  // file of another size.
  if (reader_.fileSize() != table_.fileSize()) {
    *error = in + ": the file changed since the table was made (" + std::to_string(table_.fileSize()) +
             " bytes then, " + std::to_string(reader_.fileSize()) + " now): make the table again";
    return false;
  }
  reader_.SetConsumer(&used_);
  reader_.ReadFields();
  reader_.SetSkippingRecords(table_.skipping());
  if (reader_.readError().failed()) {
    *error = ErrorWords(in, reader_.readError());
    return false;
  }
  return true;
}

void RecordCursor::MoveTo(uint64_t record) {
  StreamSaveData position{};
  position.nextBlockPos = table_.position(record);
  position.recordBlockPos = position.nextBlockPos;
  reader_.RestoreData(position);
  values_.StartAtRecord(record);
}

bool RecordCursor::Start(uint64_t first, uint64_t last, ColumnsUsed used, std::string *error) {
  used_.Use(used);
  next_ = std::max<uint64_t>(first, 1);
  // Kept unclamped so that Next can report damage past the last record: with 10 records, damage at
  // 11 and a last of 20, it fails instead of ending quietly.
  wanted_ = last;
  last_ = std::min(last, table_.records());
  atEnd_ = false;
  nextBatch_ = 1;
  // An empty batch makes the Next below read at once.
  batch_.Start(0);
  position_ = 0;
  if (next_ <= last_) {
    MoveTo(next_);
    // A range that ends before the last record reads nothing past the end of its last one.
    reader_.LimitReadsTo(last_ < table_.records()
                             ? reader_.RecordReadEnd(table_.position(last_), table_.skips(last_))
                             : UINT64_MAX);
  }
  return Next(error);
}

bool RecordCursor::Next(std::string *error) {
  if (position_ + 1 < batch_.size()) {
    ++position_;
    ++record_;
    return true;
  }
  for (;;) {
    uint64_t damage = table_.firstDamage();
    bool salvage = table_.options().salvage;
    // Tested before the end of the range, which would otherwise hide damage just after the last
    // record.
    if (damage != 0 && !salvage && next_ >= damage && damage <= wanted_) {
      *error = table_.DamageError();
      return false;
    }
    if (next_ > last_) {
      atEnd_ = true;
      return true;
    }
    if (table_.leftOut(next_)) {
      if (++next_ <= last_) MoveTo(next_);
      continue;
    }
    // A batch ends before the range does, and before the next damaged record.
    uint64_t rows = std::min<uint64_t>(nextBatch_, last_ - next_ + 1);
    // With next_ at 5 and damage at 8, the batch holds at most records 5 to 7, so record_ can
    // simply count up within it.
    uint64_t stop = salvage ? table_.nextLeftOut(next_) : (damage != 0 ? damage : 0);
    if (stop > next_) rows = std::min(rows, stop - next_);
    batch_.Start(static_cast<size_t>(rows));
    ++batchNumber_;
    reader_.ReadRecords();
    if (reader_.readError().failed()) {
      *error = ErrorWords(table_.options().path, reader_.readError());
      return false;
    }
    if (batch_.size() == 0) {  // the filter's reading ended before the walk's did
      atEnd_ = true;
      return true;
    }
    position_ = 0;
    record_ = next_;
    next_ += batch_.size();
    nextBatch_ = std::min(nextBatch_ * 2, kLargestBatch);
    return true;
  }
}

}  // namespace qadb::sqlite
