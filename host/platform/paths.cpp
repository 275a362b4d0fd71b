#include "host/platform/paths.h"

namespace qadb::host {
namespace {

#ifdef _WIN32
constexpr const char *kSeparators = "/\\";
#else
constexpr const char *kSeparators = "/";
#endif

bool IsSeparator(char c) { return c == '/' || (kSeparators[1] != '\0' && c == '\\'); }

}  // namespace

std::string DirectoryOf(const std::string &path) {
  size_t slash = path.find_last_of(kSeparators);
  if (slash == std::string::npos) return ".";
  // A file in the root keeps the root's separator: "/x" is in "/", not in "".
  bool inRoot = slash == 0;
#ifdef _WIN32
  inRoot = inRoot || (slash == 2 && path[1] == ':');  // "C:\x" is in "C:\", not in "C:"
#endif
  return path.substr(0, inRoot ? slash + 1 : slash);
}

std::string BaseName(const std::string &path) {
  size_t slash = path.find_last_of(kSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string &folder, const std::string &name, char separator) {
  if (folder.empty()) return name;
  if (IsSeparator(folder.back())) return folder + name;
  return folder + separator + name;
}

}  // namespace qadb::host
