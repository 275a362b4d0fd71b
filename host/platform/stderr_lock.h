// One lock for everything written to the process's stderr: qadb's messages, the progress line,
// and the library calls during which stderr is sent nowhere. Holding it while writing means no
// message of qadb's is written (and lost) while another thread has stderr pointed at /dev/null.
#pragma once

#include <atomic>
#include <mutex>

namespace qadb::host {

std::mutex &StderrLock();
// True while the holder of the lock has the process's stderr sent nowhere for a library call
// (workbook_close may take seconds): no message is written meanwhile, so the progress line, which
// has a descriptor of its own on the terminal, may still be drawn.
std::atomic<bool> &StderrSentNowhere();

}  // namespace qadb::host
