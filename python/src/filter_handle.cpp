/*
 * Picks a path for the filter, loads the library on first use and hands out the same reference
 * afterwards. A failed load leaves the holder empty and raises, so a later call tries again.
 */
#include "src/filter_handle.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "src/python_errors.h"

namespace qadb::python {
namespace {

std::string ModuleFolder() {
  Dl_info info{};
  // Passing this function's own address makes the lookup find the shared object holding this code,
  // so the folder is the module's and not that of the Python executable.
  if (dladdr(reinterpret_cast<void *>(&ModuleFolder), &info) == 0 || info.dli_fname == nullptr) return ".";
  std::string path = info.dli_fname;
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string FilterPath() {
  const char *fromEnvironment = std::getenv("QADB_FILTER");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
  return ModuleFolder() + "/" + host::FilterFileName();
}

}  // namespace

const host::FilterLibrary &Filter() {
  // Loaded with the GIL held, so no other thread gets here at the same time.
  static std::unique_ptr<host::FilterLibrary> library;
  if (!library) {
    std::string path = FilterPath();
    host::Error error;
    library = host::FilterLibrary::Load(path, &error);
    if (!library) RaiseOsMessage("cannot use the filter: " + error.detail, path);
    if (!host::SetStreamBufferKib(host::kStreamBufferKib))
      RaiseOsMessage("cannot set the filter's buffer size", path);
  }
  return *library;
}

}  // namespace qadb::python
