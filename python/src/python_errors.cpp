#include "src/python_errors.h"

#include <fcntl.h>
#include <pybind11/pybind11.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace py = pybind11;

namespace qadb::python {
namespace {

py::object ErrorClass(const char *name) { return py::module_::import("qadb._errors").attr(name); }

[[noreturn]] void Raise(const py::object &type, const py::object &value) {
  PyErr_SetObject(type.ptr(), value.ptr());
  throw py::error_already_set();
}

}  // namespace

void RaiseOsError(int errorNumber, const std::string &path) {
  errno = errorNumber;
  PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, py::str(path).ptr());
  throw py::error_already_set();
}

void RaiseOsMessage(const std::string &message, const std::string &path) {
  // OSError(errno, strerror, filename) with no errno: the host's message is the strerror part.
  Raise(py::reinterpret_borrow<py::object>(PyExc_OSError), py::make_tuple(py::none(), message, path));
}

void RaiseNotADatabase(const std::string &message, const std::string &path) {
  py::object type = ErrorClass("NotADatabase");
  Raise(type, type(message, path));
}

void RaiseDamagedDatabase(const std::string &message, const std::string &path, uint64_t record) {
  py::object type = ErrorClass("DamagedDatabase");
  Raise(type, type(message, path, record));
}

void RaiseNotOpened(const std::string &message, const std::string &path, bool cutShort) {
  if (cutShort) RaiseDamagedDatabase(message, path, 1);
  RaiseNotADatabase(message, path);
}

void WarnAll(const std::vector<std::string> &messages) {
  if (messages.empty()) return;
  py::object warn = py::module_::import("warnings").attr("warn");
  for (const std::string &message : messages) warn(message, py::handle(PyExc_RuntimeWarning), 2);
}

void CheckReadableFile(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseOsError(errno, path);
  struct stat info {};
  int error = fstat(fd, &info) != 0 ? errno : (S_ISDIR(info.st_mode) ? EISDIR : 0);
  close(fd);
  if (error != 0) RaiseOsError(error, path);
}

}  // namespace qadb::python
