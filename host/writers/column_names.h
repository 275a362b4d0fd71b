// Column names for the outputs: every field gets one, and no two are alike. An unnamed field is
// "field_N" (N its 1-based position); a name seen before gets "_2", "_3", ... Names are compared
// without regard to ASCII case, since SQLite and spreadsheets treat "Name" and "NAME" as one.
// Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qadb::host {

std::vector<std::string> MakeColumnNames(const std::vector<std::string> &fieldNames);
// The same, two names taken for one when their keys are equal (for a server's own comparison).
using NameKey = std::string (*)(std::string_view name);
std::vector<std::string> MakeColumnNames(const std::vector<std::string> &fieldNames, NameKey key);

// How names are written where a query names them (SQL, SQLite, JSON keys): as they are, in lower
// case (ASCII letters), or snake case: lower case, a word break inside a name ("firstName") and
// every run of other ASCII characters ("every-type", "Unit price") one '_', none at either end,
// a '_' before a leading digit; bytes outside ASCII stay as they are.
enum class NameStyle { kAsIs, kLower, kSnake };

// "as-is", "lower", "snake"; nullopt for anything else.
std::optional<NameStyle> NameStyleFromName(const std::string &name);
std::string StyledName(NameStyle style, const std::string &name);
// The column names in the style, unique again (an empty one is field_N).
std::vector<std::string> StyledColumnNames(NameStyle style, const std::vector<std::string> &columns);

}  // namespace qadb::host
