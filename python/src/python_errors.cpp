/*
 * Turns the host's errors into Python exceptions. RaiseError chooses by kind and passes on to the
 * other raisers, which set the Python error and then throw so that pybind11 hands it to the
 * caller. Requests that cannot be done leave as py::value_error instead, which pybind11 translates
 * at the binding.
 */
#include "src/python_errors.h"

#include <pybind11/pybind11.h>

#include <cerrno>

namespace py = pybind11;

namespace qadb::python {
namespace {

// Looked up by name at each raise, so a wrong name shows only then, as an AttributeError.
py::object ErrorClass(const char *name) { return py::module_::import("qadb._errors").attr(name); }

[[noreturn]] void Raise(const py::object &type, const py::object &value) {
  // An instance is raised as it is, while a tuple is unpacked into the type's constructor
  // arguments; RaiseOsMessage relies on the latter.
  PyErr_SetObject(type.ptr(), value.ptr());
  throw py::error_already_set();
}

}  // namespace

void RaiseOsError(int errorNumber, const std::string &path) {
  // The Python call below reads the number from errno itself.
  errno = errorNumber;
  PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, py::str(path).ptr());
  throw py::error_already_set();
}

void RaiseOsMessage(const std::string &message, const std::string &path, int errorNumber) {
  // OSError(errno, strerror, filename): the host's message is the strerror part.
  py::object number = errorNumber != 0 ? py::object(py::int_(errorNumber)) : py::object(py::none());
  Raise(py::reinterpret_borrow<py::object>(PyExc_OSError), py::make_tuple(number, message, path));
}

void RaiseNotADatabase(const std::string &message, const std::string &path) {
  py::object type = ErrorClass("NotADatabase");
  Raise(type, type(message, path));
}

void RaiseDamagedDatabase(const std::string &message, const std::string &path, uint64_t record) {
  py::object type = ErrorClass("DamagedDatabase");
  Raise(type, type(message, path, record));
}

void RaiseError(const host::Error &error) {
  const std::string &path = error.path;
  switch (error.kind) {
    case host::ErrorKind::kNotFound:
    case host::ErrorKind::kNotReadable:
    case host::ErrorKind::kIsDirectory:
    case host::ErrorKind::kExists:
      // No break is needed after the raisers, as none of them returns.
      RaiseOsError(error.errorNumber, path);
    case host::ErrorKind::kNotADatabase:
    case host::ErrorKind::kTooLarge:
      RaiseNotADatabase(error.detail, path);
    case host::ErrorKind::kCutShort:
      RaiseDamagedDatabase("damaged: " + error.detail, path, 1);
    case host::ErrorKind::kDamaged:
      RaiseDamagedDatabase(error.detail + " (salvage=True writes the whole records)", path, error.record);
    case host::ErrorKind::kChainEndsEarly:
      RaiseDamagedDatabase(
          error.detail + " (recover=True reads them; salvage=True writes the records the chain reaches)",
          path, error.record);
    case host::ErrorKind::kUsage:
    case host::ErrorKind::kUnsupported:
      throw py::value_error(error.detail);
    case host::ErrorKind::kReservedName:
      throw py::value_error(error.detail + "; pass table=");
    default:
      RaiseOsMessage(error.detail, path, error.errorNumber);
  }
}

void WarnAll(const std::vector<std::string> &messages) {
  if (messages.empty()) return;
  py::object warn = py::module_::import("warnings").attr("warn");
  // Where a warnings filter turns these into errors, the first call throws and the remaining
  // messages are not issued.
  for (const std::string &message : messages) warn(message, py::handle(PyExc_RuntimeWarning), 2);
}

}  // namespace qadb::python
