/*
 * Function-local statics, made on first use, so initialisation order between files does not
 * matter.
 */
#include "host/platform/stderr_lock.h"

namespace qadb::host {

std::mutex &StderrLock() {
  static std::mutex lock;
  return lock;
}

std::atomic<bool> &StderrSentNowhere() {
  static std::atomic<bool> sentNowhere{false};
  return sentNowhere;
}

}  // namespace qadb::host
