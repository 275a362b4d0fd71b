#include "host/platform/stderr_lock.h"

namespace qadb::host {

std::mutex &StderrLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace qadb::host
