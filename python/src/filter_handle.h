// The filter, loaded once for the process: from QADB_FILTER when set, else libqafilter.so in the
// package's own folder (where the build puts it beside the module).
#pragma once

#include "host/filter/filter_library.h"

namespace qadb::python {

// Raises OSError (GIL held) when the filter cannot be loaded.
const host::FilterLibrary &Filter();

}  // namespace qadb::python
