// What SQL servers make of column names: the name MySQL and MariaDB compare (they ignore letter
// case, beyond ASCII too), and names without the control characters that a server refuses at the
// end of a name or its client changes on the way (a CR arrives as LF). Portable.
#pragma once

#include <string>
#include <string_view>

namespace qadb::host {

// The name as MySQL and MariaDB compare it: two names with the same key are one column there.
std::string MysqlNameKey(std::string_view name);
// The name with every control character (U+0000 to U+001F, U+007F to U+009F) as '_'.
std::string WithoutControls(std::string_view name);

}  // namespace qadb::host
