// The field-type list of `qadb make`: one type per field, such as "text", "text3", "number:2",
// "number:stored", "number:2:grouped", "money:grouped", "date", "time", each optionally followed
// by ":align=N" (1 to 3) and ":unnamed".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "builder/database_builder.h"

namespace qadb::cli {

std::optional<builder::FieldSpec> ParseFieldType(const std::string &type, std::string name,
                                                 std::string *error);
// A list separated by commas (--types) or one type a line, '#' starting a comment (a file).
std::vector<std::string> SplitTypeList(const std::string &list);
std::vector<std::string> SplitTypeLines(const std::string &text);

}  // namespace qadb::cli
