#include "host/filter/database_reader.h"

namespace qadb::host {

bool DatabaseReader::Open(const std::string &path, std::string *error) {
  if (!file_.Open(path, error)) return false;
  session_ = std::make_unique<FilterSession>(library_.routines(), file_.io());
  switch (session_->Start()) {
    case FilterSession::Status::kOk:
      break;
    case FilterSession::Status::kNoInstance:
    case FilterSession::Status::kNoStream:
      *error = "the filter could not allocate its instance";
      return false;
  }
  sink_.Register(*session_);
  bool opened = session_->Open(&info_) == VW_OPEN_OK;
  if (!file_.error().empty()) {  // the filter took a failed read for the end of the file
    *error = file_.error();
    return false;
  }
  if (!opened) {
    *error = "not a Q&A database (the filter cannot read it)";
    return false;
  }
  return true;
}

}  // namespace qadb::host
