// One database read through the filter: the file, the filter instance and the table sink
// together, in the order the filter needs them.
#pragma once

#include <memory>
#include <string>

#include "host/database/chain_check.h"
#include "host/database/database_schema.h"
#include "host/database/file_io.h"
#include "host/database/recovery.h"
#include "host/filter/filter_library.h"
#include "host/filter/table_sink.h"

namespace qadb::host {

// What the cells of typed fields hold: the stored value (the filter presented with text
// definitions for them, see StoredPresentation), or the filter's display text.
enum class ValueMode { kStored, kDisplay };

class DatabaseReader {
 public:
  explicit DatabaseReader(const FilterLibrary &library) : library_(library) {}

  // Opens the file and the database; on failure *error says what is wrong with the file (a
  // database cut short before its first record: kCutShort).
  bool Open(const std::string &path, Error *error, ValueMode mode = ValueMode::kDisplay);
  // The fields' types and the display settings, read from the file's describing blocks.
  const DatabaseSchema &schema() const { return schema_; }
  const FilterInfo &info() const { return info_; }
  uint64_t fileSize() const { return file_.size(); }
  void SetConsumer(TableStage *consumer) { sink_.SetConsumer(consumer); }
  // The field list, delivered to the consumer's OnFields.
  void ReadFields() { session_->Section(); }
  // Walks the file's block chain for what a cut or damaged file shows, and for the records that
  // skip every second field, which the sink is told of; after ReadFields. A chain that ends
  // before the end of the file is searched beyond for record blocks of this database (those
  // found make it damaged).
  ChainReport CheckChain(const std::function<void(uint32_t, bool)> &onRecord = nullptr);
  // How the values of records found off the chain are checked (record_scan.h); without one, by
  // their layout alone. Set after Open; it must outlive the reader's use of it.
  void SetValueCheck(const ValueCheck *check) { valueCheck_ = check; }
  // The map of the whole file for reading with recovery (ReadMappedRecords), the chain's damaged
  // records left out as the chain check names them.
  RecoveryMap MapRecovery(const ChainReport &chain);
  // The records that skip every second field, when a walk elsewhere found them (a range of them
  // is all one reading needs to know); else ReadRecords walks the chain for them first.
  void SetSkippingRecords(SkippingRecords records) {
    sink_.SetSkippingRecords(std::move(records));
    recordsWalked_ = true;
  }
  // The first read failure on the file (the filter sees it only as the end of the data), naming
  // the position; none when every read succeeded.
  const Error &readError() const { return file_.error(); }
  // The records (until the consumer stops), delivered cell by cell to the consumer; a further
  // call goes on with the record after the one the consumer stopped at, and does nothing once
  // the data has ended.
  void ReadRecords();
  // The reading position (after Open: the first record), and setting it to read from elsewhere.
  StreamSaveData SaveData() const { return session_->GetData(); }
  void RestoreData(const StreamSaveData &data) {
    session_->SetData(data);
    sink_.Restart();
  }
  const TableSink &sink() const { return sink_; }
  // The filter's reads end at `end` (see FileIo::LimitReadsTo).
  void LimitReadsTo(uint64_t end) { file_.LimitReadsTo(end); }
  // How far a reading of the record at blockPos alone reads (see host::RecordReadEnd).
  uint64_t RecordReadEnd(uint32_t blockPos, bool skips) {
    return host::RecordReadEnd(file_, blockPos, sink_.fields().size(), skips);
  }

 private:
  const FilterLibrary &library_;
  TableSink sink_;
  FileIo file_;
  std::unique_ptr<FilterSession> session_;
  FilterInfo info_{};
  DatabaseSchema schema_;
  RecordRule Rule() const { return {file_.size(), sink_.fields().size(), valueCheck_}; }
  const ValueCheck *valueCheck_ = nullptr;
  bool recordsWalked_ = false;  // the sink knows which records skip every second field
};

}  // namespace qadb::host
