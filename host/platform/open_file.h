// std::fopen for a UTF-8 path on every system: on Windows through _wfopen, since fopen takes
// the ANSI code page there, which cannot hold every name. errno says why on failure.
#pragma once

#include <cstdio>
#include <string>

#ifdef _WIN32
#include "host/platform/windows_text.h"
#endif

namespace qadb::host {

inline std::FILE *OpenFile(const std::string &path, const char *mode) {
#ifdef _WIN32
  return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace qadb::host
