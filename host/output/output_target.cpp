/*
 * Tests for a directory before looking at overwrite, so overwrite never admits one; *error is set
 * only on refusal.
 */
#include "host/output/atomic_output.h"

namespace qadb::host {

bool TargetAllowed(const std::string &target, bool overwrite, std::string *error) {
  if (IsDirectory(target)) {
    *error = "is a directory";
    return false;
  }
  if (!overwrite && PathExists(target)) {
    *error = kTargetExists;
    return false;
  }
  return true;
}

}  // namespace qadb::host
