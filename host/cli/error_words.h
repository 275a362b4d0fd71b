// The library's errors in the words qadb has always used: the options that would help are named
// here, and only here.
#pragma once

#include <string>

#include "host/table/error.h"

namespace qadb::cli {

// "PATH: what went wrong", or without the path when the error concerns no file.
std::string Sentence(const host::Error &error);

}  // namespace qadb::cli
