// The hidden name of an output's temporary file: ".out.csv.partial-PID-", then a random part. A
// later run removes those whose process is gone. Portable: Linux and 32-bit Windows.
#pragma once

#include <string>

#include "host/platform/paths.h"

namespace qadb::host {

inline std::string PartialPrefix(const std::string &target) { return "." + BaseName(target) + ".partial-"; }

// The name without its random part, beside the target.
inline std::string PartialNamePrefix(const std::string &target, unsigned long pid) {
  return JoinPath(DirectoryOf(target), PartialPrefix(target) + std::to_string(pid) + "-");
}

}  // namespace qadb::host
