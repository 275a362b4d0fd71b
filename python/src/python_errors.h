// Raising the package's exceptions (and its warnings) from C++: each function sets the Python error and
// throws pybind11::error_already_set, so it must be called with the GIL held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qadb::python {

// OSError, or the subclass Python picks for the errno (FileNotFoundError, PermissionError, ...).
[[noreturn]] void RaiseOsError(int errorNumber, const std::string &path);
// OSError with a message of the host's own (an output that cannot be written, say).
[[noreturn]] void RaiseOsMessage(const std::string &message, const std::string &path);
// qadb.NotADatabase: the file opened but the filter cannot read it as a database.
[[noreturn]] void RaiseNotADatabase(const std::string &message, const std::string &path);
// A database the filter could not open: DamagedDatabase (at record 1) when it was cut short before
// its first record, else NotADatabase.
[[noreturn]] void RaiseNotOpened(const std::string &message, const std::string &path, bool cutShort);
// qadb.DamagedDatabase: reading stopped at a record the filter found damaged.
[[noreturn]] void RaiseDamagedDatabase(const std::string &message, const std::string &path, uint64_t record);

// warnings.warn(message, RuntimeWarning) for each message, as from the caller's caller.
void WarnAll(const std::vector<std::string> &messages);

// Checks that path names a readable file, as the system sees it; raises the OSError otherwise.
// The filter's reader reports such failures in words only, and Python code wants the errno.
void CheckReadableFile(const std::string &path);

}  // namespace qadb::python
