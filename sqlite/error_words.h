// The library's errors in the words the qadb tool uses for them, with the table's own option
// (salvage=1) where the tool names its --salvage.
#pragma once

#include <string>

#include "host/table/error.h"

namespace qadb::sqlite {

// "PATH: what went wrong".
inline std::string ErrorWords(const std::string &path, const host::Error &error) {
  std::string words = error.detail;
  if (error.kind == host::ErrorKind::kCutShort) words = "damaged: " + error.detail;
  if (error.kind == host::ErrorKind::kDamaged)
    words = "damaged: " + error.detail + " (salvage=1 reads the whole records)";
  if (error.kind == host::ErrorKind::kChainEndsEarly)
    words = "damaged: " + error.detail + " (salvage=1 reads the records the chain reaches)";
  return path.empty() ? words : path + ": " + words;
}

}  // namespace qadb::sqlite
