// Raising the package's exceptions (and its warnings) from C++: each function sets the Python error and
// throws pybind11::error_already_set, so it must be called with the GIL held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/table/error.h"

namespace qadb::python {

// OSError, or the subclass Python picks for the errno (FileNotFoundError, PermissionError, ...).
[[noreturn]] void RaiseOsError(int errorNumber, const std::string &path);
// OSError with a message of the host's own (an output that cannot be written, say); with an errno,
// the subclass Python picks for it.
[[noreturn]] void RaiseOsMessage(const std::string &message, const std::string &path, int errorNumber = 0);
// qadb.NotADatabase: the file opened but the filter cannot read it as a database.
[[noreturn]] void RaiseNotADatabase(const std::string &message, const std::string &path);
// qadb.DamagedDatabase: reading stopped at a record the filter found damaged.
[[noreturn]] void RaiseDamagedDatabase(const std::string &message, const std::string &path, uint64_t record);

// The exception of the error's kind, about error.path: OSError (the subclass of the errno) for the
// system's failures and existing outputs, NotADatabase, DamagedDatabase (at record 1 for a
// database cut short before its first record), ValueError for a request that cannot be done.
[[noreturn]] void RaiseError(const host::Error &error);

// warnings.warn(message, RuntimeWarning) for each message, as from the caller's caller.
void WarnAll(const std::vector<std::string> &messages);

}  // namespace qadb::python
