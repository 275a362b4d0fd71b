// Text from a database (field names, the currency symbol) or from a file name, made safe to print
// on a terminal: C0 controls, DEL and the C1 controls (which a terminal may take as the start of an
// escape sequence) are shown as \xHH or \u00HH, so a name cannot move the cursor, recolour or
// retitle the terminal.
#pragma once

#include <string>
#include <string_view>

namespace qadb::cli {

std::string ShownOnTerminal(std::string_view text);

}  // namespace qadb::cli
