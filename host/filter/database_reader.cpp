#include "host/filter/database_reader.h"

#include <algorithm>

#include "host/database/stored_presentation.h"

namespace qadb::host {

bool DatabaseReader::Open(const std::string &path, Error *error, ValueMode mode) {
  if (!file_.Open(path, error)) return false;
  // A file without the describing blocks is one the filter refuses as well; it says so below.
  Error schemaError;
  if (!ReadSchema(file_, &schema_, &schemaError)) schema_ = DatabaseSchema{};
  if (mode == ValueMode::kStored) file_.Present(StoredPresentation(schema_));
  sink_.SetSchema(&schema_);
  session_ = std::make_unique<FilterSession>(library_.routines(), file_.io());
  switch (session_->Start()) {
    case FilterSession::Status::kOk:
      break;
    case FilterSession::Status::kNoInstance:
    case FilterSession::Status::kNoStream:
      *error = MakeError(ErrorKind::kFilter, "the filter could not allocate its instance");
      return false;
  }
  sink_.Register(*session_);
  bool opened = session_->Open(&info_) == VW_OPEN_OK;
  if (file_.error().failed()) {  // the filter took a failed read for the end of the file
    *error = file_.error();
    return false;
  }
  if (!opened) {
    std::string cut = host::CutBeforeFirstRecord(file_);
    if (cut.empty() && !file_.error().failed()) cut = BrokenBeforeRecords(file_, file_.size());
    *error = !cut.empty()
                 ? MakeError(ErrorKind::kCutShort, cut)
                 : MakeError(ErrorKind::kNotADatabase, "not a Q&A database (the filter cannot read it)");
    return false;
  }
  return true;
}

ChainReport DatabaseReader::CheckChain(const std::function<void(uint32_t, bool)> &onRecord) {
  ChainReport report = host::CheckChain(file_, sink_.fields().size(), onRecord);
  SetSkippingRecords(report.skipping);
  if (!file_.error().failed() && report.end < file_.size())
    AddRecordsBeyondChain(MapBeyondChain(file_, Rule(), report), &report);
  return report;
}

RecoveryMap DatabaseReader::MapRecovery(const ChainReport &chain) {
  std::vector<uint64_t> leftOut;
  for (const Damage &damage : chain.damage) {
    if (damage.delivered) leftOut.push_back(damage.record);
  }
  std::sort(leftOut.begin(), leftOut.end());
  return MapWholeFile(file_, Rule(), leftOut);
}

void DatabaseReader::ReadRecords() {
  if (!recordsWalked_) CheckChain();
  if (!sink_.Resume()) return;
  // The sink follows the chain from the record this reading starts at; only a database with
  // records that skip fields needs to tell it where that is.
  if (sink_.anySkipping()) sink_.StartAt(session_->GetData().recordBlockPos);
  session_->Read();
}

}  // namespace qadb::host
