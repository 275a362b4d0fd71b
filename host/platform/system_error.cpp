/*
 * Turns errno values into text, using a buffer local to each call so that threads do not share
 * one.
 */
#include "host/platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace qadb::host {
namespace {

// strerror_r comes in two forms; each overload takes the result of one of them.
[[maybe_unused]] const char *Text(int result, const char *buffer) {
  return result == 0 ? buffer : "unknown error";
}
// The GNU form returns the text itself, which may lie outside the buffer, so the buffer is not
// looked at.
[[maybe_unused]] const char *Text(const char *result, const char *) { return result; }

}  // namespace

std::string SystemErrorText(int errnum) {
  char buffer[256] = {};
#ifdef _WIN32
  return Text(strerror_s(buffer, sizeof buffer, errnum), buffer);
#else
  return Text(strerror_r(errnum, buffer, sizeof buffer), buffer);
#endif
}

std::string SystemError(const char *what) {
  // Saved first, since building the strings may allocate and change errno.
  int errnum = errno;
  return std::string(what) + ": " + SystemErrorText(errnum);
}

Error SystemFailure(ErrorKind kind, const char *what) {
  int errnum = errno;
  return MakeError(kind, std::string(what) + ": " + SystemErrorText(errnum), errnum);
}

}  // namespace qadb::host
