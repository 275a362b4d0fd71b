// The loadable extension: `.load libqadb_sqlite` in the sqlite3 shell, sqlite3_load_extension or
// Python's load_extension. SQLite derives the entry point's name from the file's
// (libqadb_sqlite.so: sqlite3_qadbsqlite_init). The filter is the one QADB_FILTER names, else the
// one beside this library (in a build folder and once installed alike), loaded once a process.
#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <string>

#include "host/filter/filter_library.h"
#include "sqlite/qadb_module.h"

SQLITE_EXTENSION_INIT1

namespace {

std::string FilterBesideThisLibrary() {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void *>(&FilterBesideThisLibrary), &self) == 0 || self.dli_fname == nullptr)
    return qadb::host::FilterFileName();
  std::string path = self.dli_fname;
  size_t slash = path.find_last_of('/');
  return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" +
         qadb::host::FilterFileName();
}

std::shared_ptr<const qadb::host::FilterLibrary> LoadedFilter(std::string *error) {
  static std::mutex mutex;
  static std::shared_ptr<const qadb::host::FilterLibrary> library;
  std::lock_guard<std::mutex> lock(mutex);
  if (library == nullptr) {
    const char *named = std::getenv("QADB_FILTER");
    std::string path = named != nullptr && *named != '\0' ? named : FilterBesideThisLibrary();
    qadb::host::Error why;
    library = qadb::host::FilterLibrary::Load(path, &why);
    if (library == nullptr) {
      *error = path + ": cannot use the filter: " + why.detail;
      return nullptr;
    }
    qadb::host::SetStreamBufferKib(qadb::host::kStreamBufferKib);
  }
  return library;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int sqlite3_qadbsqlite_init(
    sqlite3 *db, char **error, const sqlite3_api_routines *api) {
  SQLITE_EXTENSION_INIT2(api);
  std::string why;
  auto library = LoadedFilter(&why);
  if (library == nullptr) {
    *error = sqlite3_mprintf("%s", why.c_str());
    return SQLITE_ERROR;
  }
  return qadb::sqlite::RegisterQadbModule(db, std::move(library), error);
}
