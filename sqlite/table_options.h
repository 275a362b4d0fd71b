// What a qadb table is made from: the database's path and the reading options, as CREATE VIRTUAL
// TABLE ... USING qadb('people.qadb', encoding=cp850, values=display, salvage=1) gives them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/filter/database_reader.h"

namespace qadb::sqlite {

struct TableOptions {
  std::string path;
  std::string encoding = "cp437";
  host::ValueMode values = host::ValueMode::kStored;
  bool salvage = false;  // leave damaged records out rather than fail where a query meets one
};

// Sets one option by name (encoding, values, salvage; file or path for the path), in any letter
// case; false with *error naming what is wrong.
bool SetTableOption(std::string_view name, std::string_view value, TableOptions *options, std::string *error);

// The module's arguments as SQLite hands them over, each as written: the path (a string literal
// or a bare word), then name=value options in any order.
bool ParseTableArguments(const std::vector<std::string_view> &arguments, TableOptions *options,
                         std::string *error);

}  // namespace qadb::sqlite
