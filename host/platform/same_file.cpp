/*
 * Compares device and inode numbers after following symlinks; only a regular file counts as
 * output, so a terminal or /dev/null never matches.
 */
#include "host/platform/same_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qadb::host {

bool IsSameFile(const std::string &input, const std::string &output) {
  struct stat in {
  }, out{};
  if (stat(input.c_str(), &in) != 0) return false;
  int found = output.empty() ? fstat(STDOUT_FILENO, &out) : stat(output.c_str(), &out);
  return found == 0 && S_ISREG(out.st_mode) && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

}  // namespace qadb::host
