// Names of spreadsheet sheets made from a database's name: a spreadsheet program refuses a name
// longer than 31 characters, one holding any of : \ / ? * [ ], one beginning or ending with an
// apostrophe, and two names that differ only in letter case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qadb::host {

inline constexpr size_t kSheetNameCharacters = 31;

// The first sheet's name for a table called name (UTF-8): the characters a sheet cannot have
// become '_', and it is cut to 31 characters; "records" when nothing is left, and the names the
// workbook keeps for itself (reserved) get a '_' on the end.
std::string SheetName(const std::string &name, const std::string &reserved);
// The first sheets' names of several tables in one workbook: each SheetName(table, reserved), a
// name taken earlier with "-2", "-3"... on the end (within 31 characters), skipping the names the
// other tables take, as the outputs in a folder are named.
std::vector<std::string> UniqueSheetNames(const std::vector<std::string> &tables,
                                          const std::string &reserved);
// The name of the table's sheet number n (from 1): the first's, then "NAME (2)", "NAME (3)"...,
// NAME cut so that the whole stays within 31 characters.
std::string NumberedSheetName(const std::string &first, uint32_t n);

// The width of a column, in the spreadsheet's character units, for a longest text of that many
// characters: room for it, within limits that keep a sheet readable.
double ColumnWidth(size_t characters);

}  // namespace qadb::host
