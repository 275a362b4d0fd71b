// The system's words for an errno value, safe to call from any thread (strerror shares one buffer).
#pragma once

#include <string>

namespace qadb::host {

std::string SystemErrorText(int errnum);
// "what: the system's words" for the current errno.
std::string SystemError(const char *what);

}  // namespace qadb::host
