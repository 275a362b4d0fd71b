// The field-type list of `qadb make`: one type per field, such as "text", "text3", "number:2",
// "number:stored", "number:2:grouped", "money:grouped", "date", "time", each optionally followed
// by ":align=N" (1 to 3) and ":unnamed".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/database_builder.h"

namespace qadb::cli {

std::optional<builder::FieldPlan> ParseFieldType(const std::string &type, std::string name,
                                                 std::string *error);
// What a CSV value of a field must look like for the reader to give it back as that type.
enum class StoredForm { kText, kNumber, kMoney, kDate, kTime };
// The form of a type from the list ("number:2" is a number).
StoredForm FormOfType(const std::string &type);
// Empty when the value has the form (an empty value always has); else what it should be, for
// a message ("a number: digits, with an optional '-' and '.'").
std::string FormProblem(StoredForm form, std::string_view value);
// The grammar of the type list and the forms the values of each type take, for --help.
extern const char kFieldTypeHelp[];

// A list separated by commas (--types) or one type a line, '#' starting a comment (a file).
std::vector<std::string> SplitTypeList(const std::string &list);
std::vector<std::string> SplitTypeLines(const std::string &text);

}  // namespace qadb::cli
