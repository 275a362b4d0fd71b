/*
 * Turns a cell's text into the Python object its column calls for. The public methods wrap the
 * private ones that return raw references: a null result there means a Python error is set, and
 * Steal rethrows it as a C++ exception. New picks the conversion from the column's type and the
 * cell's kind, and falls back to a str when a date or time cannot be read.
 */
#include "src/cell_values.h"

// The datetime C API is one static pointer per translation unit: it is used here alone.
#include <datetime.h>

#include <cstdint>

namespace py = pybind11;

namespace qadb::python {
namespace {

void ImportDatetime() {
  if (PyDateTimeAPI == nullptr) {
    PyDateTime_IMPORT;
    if (PyDateTimeAPI == nullptr) throw py::error_already_set();
  }
}

// Takes over the one reference its caller owns, so the object must not be released again
// afterwards.
py::object Steal(PyObject *object) {
  if (object == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(object);
}

}  // namespace

CellValues::CellValues() : decimal_(py::module_::import("decimal").attr("Decimal")) { ImportDatetime(); }

py::object CellValues::Text(std::string_view text) { return Steal(NewText(text)); }

py::object CellValues::Decimal(std::string_view text) const { return Steal(NewDecimal(text)); }

py::object CellValues::Date(const CivilDate &date) const { return Steal(NewDate(date)); }

py::object CellValues::Time(const ClockTime &time) const { return Steal(NewTime(time)); }

py::object CellValues::Make(ValueType type, ValueKind kind, std::string_view text, bool null) const {
  return Steal(New(type, kind, text, null));
}

PyObject *CellValues::NewText(std::string_view text) {
  // With "replace", bytes that are not valid UTF-8 become U+FFFD instead of failing the whole
  // read.
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

PyObject *CellValues::NewDecimal(std::string_view text) const {
  PyObject *digits = NewText(text);
  if (digits == nullptr) return nullptr;
  PyObject *value = PyObject_CallOneArg(decimal_.ptr(), digits);
  // The call does not take over its argument, so the str is released here whether or not Decimal
  // accepted it.
  Py_DECREF(digits);
  return value;
}

PyObject *CellValues::NewDate(const CivilDate &date) const {
  ImportDatetime();
  return PyDate_FromDate(date.year, date.month, date.day);
}

PyObject *CellValues::NewTime(const ClockTime &time) const {
  constexpr size_t kSecondsPerDay = 86'400;
  // The table is sized once, on the first time met, so columns without times cost nothing. The
  // index puts seconds outermost: 08:30:00 is slot 510, 08:30:01 is slot 1950, and 23:59:59 is the
  // last, 86399. Fields outside a day's ranges would index past the end.
  if (times_.empty()) times_.resize(kSecondsPerDay);
  // The times of whole minutes, the most common, lie together: 1,440 slots in a few pages.
  py::object &slot = times_[static_cast<size_t>(time.second * 1440 + time.hour * 60 + time.minute)];
  if (!slot) {
    PyObject *made = PyTime_FromTime(time.hour, time.minute, time.second, 0);
    // The slot stays empty on failure, so a later call tries again.
    if (made == nullptr) return nullptr;
    slot = py::reinterpret_steal<py::object>(made);
  }
  // The table keeps its own reference; the caller gets another one to release.
  return Py_NewRef(slot.ptr());
}

PyObject *CellValues::New(ValueType type, ValueKind kind, std::string_view text, bool null) const {
  if (null) return Py_NewRef(Py_None);
  if (kind == ValueKind::kText) return NewText(text);  // display text, or a value not of its type
  switch (type) {
    case ValueType::kText:
      break;
    case ValueType::kInteger:
    case ValueType::kDecimal: {
      int64_t value = 0;
      // An integer column may hold a fraction: 2.5 becomes a Decimal there, not a rounded int.
      if (type == ValueType::kDecimal || kind == ValueKind::kDecimal) return NewDecimal(text);
      if (ReadInteger(text, &value)) return PyLong_FromLongLong(value);
      // Too large for 64 bits: Python parses the digits itself, from a copy because a string_view
      // need not end in a null.
      return PyLong_FromString(std::string(text).c_str(), nullptr, 10);
    }
    case ValueType::kDate: {
      CivilDate date;
      if (ReadDate(text, &date)) return NewDate(date);
      break;
    }
    case ValueType::kTime: {
      ClockTime time;
      if (ReadTime(text, &time)) return NewTime(time);
      break;
    }
  }
  return NewText(text);
}

}  // namespace qadb::python
