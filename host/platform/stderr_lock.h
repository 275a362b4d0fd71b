// One lock for everything written to the process's stderr: qadb's messages, the progress line,
// and the library calls during which stderr is sent nowhere. Holding it while writing means no
// message of qadb's is written (and lost) while another thread has stderr pointed at /dev/null.
#pragma once

#include <mutex>

namespace qadb::host {

std::mutex &StderrLock();

}  // namespace qadb::host
