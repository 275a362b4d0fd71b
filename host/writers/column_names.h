// Column names for the outputs: every field gets one, and no two are alike. An unnamed field is
// "field_N" (N its 1-based position); a name seen before gets "_2", "_3", ... Names are compared
// without regard to ASCII case, since SQLite and spreadsheets treat "Name" and "NAME" as one.
// Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qadb::host {

std::vector<std::string> MakeColumnNames(const std::vector<std::string> &fieldNames);
// The same, two names taken for one when their keys are equal (for a server's own comparison).
using NameKey = std::string (*)(std::string_view name);
std::vector<std::string> MakeColumnNames(const std::vector<std::string> &fieldNames, NameKey key);

}  // namespace qadb::host
