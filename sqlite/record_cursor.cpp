#include "sqlite/record_cursor.h"

#include <algorithm>

#include "sqlite/error_words.h"

namespace qadb::sqlite {

RecordCursor::RecordCursor(const DatabaseTable &table)
    : table_(table), reader_(table.library()), values_(&capture_), capture_(&table.transcoder()) {
  bool stored = table.options().values == host::ValueMode::kStored;
  used_.SetNext(stored ? static_cast<host::TableConsumer *>(&values_) : &capture_);
}

bool RecordCursor::Open(std::string *error) {
  const std::string &in = table_.options().path;
  host::Error why;
  if (!reader_.Open(in, &why, table_.options().values)) {
    *error = ErrorWords(in, why);
    return false;
  }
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
  wanted_ = last;
  last_ = std::min(last, table_.records());
  atEnd_ = false;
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
  capture_.Clear();
  for (;;) {
    uint64_t damage = table_.firstDamage();
    if (damage != 0 && !table_.options().salvage && next_ >= damage && damage <= wanted_) {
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
    reader_.ReadRecords();
    if (reader_.readError().failed()) {
      *error = ErrorWords(table_.options().path, reader_.readError());
      return false;
    }
    if (!capture_.held()) {  // the filter's reading ended before the walk's did
      atEnd_ = true;
      return true;
    }
    record_ = next_++;
    return true;
  }
}

}  // namespace qadb::sqlite
