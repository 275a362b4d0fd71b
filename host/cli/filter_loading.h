// Loading the filter for a command, with the complaint when it cannot be loaded.
#pragma once

#include <memory>
#include <string>

#include "host/filter/filter_library.h"

namespace qadb::cli {

// fromOption: the --filter value (may be empty). Null after a complaint on stderr.
std::unique_ptr<host::FilterLibrary> LoadFilter(const std::string &fromOption);

}  // namespace qadb::cli
