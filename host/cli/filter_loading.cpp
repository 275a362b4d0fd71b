/*
 * Chooses the filter's path from the option's value and loads the library, turning a failure into
 * one complaint that names the path tried.
 */
#include "host/cli/filter_loading.h"

#include "host/cli/commands.h"

namespace qadb::cli {

std::unique_ptr<host::FilterLibrary> LoadFilter(const std::string &fromOption) {
  std::string path = host::ChooseFilterPath(fromOption);
  host::Error error;
  auto library = host::FilterLibrary::Load(path, &error);
  if (!library) Complain(path + ": cannot use the filter: " + error.detail);
  return library;
}

}  // namespace qadb::cli
