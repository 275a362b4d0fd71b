// Text made safe to show on a terminal: C0 controls, DEL and the C1 controls (which a terminal may
// take as the start of an escape sequence) are shown as \xHH or \u00HH, so a field name or a cell
// cannot move the cursor, recolour or retitle the terminal. The C1 controls are escaped as UTF-8
// characters and as bytes on their own too (--encoding raw passes a code page's bytes). Portable.
#pragma once

#include <string>
#include <string_view>

namespace qadb::host {

// Appends text to out, escaped; with keepLineBreaks, tab and LF stay as they are (a table's own
// line structure).
void AppendShownOnTerminal(std::string_view text, bool keepLineBreaks, std::string &out);
std::string ShownOnTerminal(std::string_view text);

}  // namespace qadb::host
