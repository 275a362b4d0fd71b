// One database read through the filter: the file, the filter instance and the table sink
// together, in the order the filter needs them.
#pragma once

#include <memory>
#include <string>

#include "host/filter/file_io.h"
#include "host/filter/filter_library.h"
#include "host/filter/table_sink.h"

namespace qadb::host {

class DatabaseReader {
 public:
  explicit DatabaseReader(const FilterLibrary &library) : library_(library) {}

  // Opens the file and the database; on failure *error says what is wrong with the file.
  bool Open(const std::string &path, std::string *error);
  const FilterInfo &info() const { return info_; }
  uint64_t fileSize() const { return file_.size(); }
  void SetConsumer(TableConsumer *consumer) { sink_.SetConsumer(consumer); }
  // The field list, delivered to the consumer's OnFields.
  void ReadFields() { session_->Section(); }
  // Every record (until the consumer stops), delivered to its OnRow.
  void ReadRecords() { session_->Read(); }
  // The reading position (after Open: the first record), and setting it to read from elsewhere.
  StreamSaveData SaveData() const { return session_->GetData(); }
  void RestoreData(const StreamSaveData &data) { session_->SetData(data); }
  TableSink &sink() { return sink_; }
  const TableSink &sink() const { return sink_; }

 private:
  const FilterLibrary &library_;
  TableSink sink_;
  FileIo file_;
  std::unique_ptr<FilterSession> session_;
  FilterInfo info_{};
};

}  // namespace qadb::host
