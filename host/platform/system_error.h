// The system's words for an errno value, safe to call from any thread (strerror shares one buffer).
#pragma once

#include <string>

#include "host/table/error.h"

namespace qadb::host {

std::string SystemErrorText(int errnum);
// "what: the system's words" for the current errno.
std::string SystemError(const char *what);
// The same as an error of the kind given, with the errno.
Error SystemFailure(ErrorKind kind, const char *what);

}  // namespace qadb::host
