#include "host/cli/filter_loading.h"

#include "host/cli/commands.h"

namespace qadb::cli {

std::unique_ptr<host::FilterLibrary> LoadFilter(const std::string &fromOption) {
  std::string path = host::ChooseFilterPath(fromOption);
  std::string error;
  auto library = host::FilterLibrary::Load(path, &error);
  if (!library) Complain(path + ": cannot use the filter: " + error);
  return library;
}

}  // namespace qadb::cli
