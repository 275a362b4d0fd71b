// A cell as a Python value: str, int, decimal.Decimal (exact), datetime.date, datetime.time, or
// None for a null cell. A text that is not in its column's form stays a str. GIL held.
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>
#include <vector>

#include "src/open_table.h"
#include "src/stored_forms.h"

namespace qadb::python {

class CellValues {
 public:
  CellValues();
  // type: the column's; kind: what the host found the cell to hold.
  pybind11::object Make(ValueType type, ValueKind kind, std::string_view text, bool null) const;
  // The same as a new reference, or null with the Python error set: no pybind11 object on the way,
  // for the rows' loop.
  PyObject *New(ValueType type, ValueKind kind, std::string_view text, bool null) const;
  static pybind11::object Text(std::string_view text);
  pybind11::object Decimal(std::string_view text) const;
  pybind11::object Date(const CivilDate &date) const;
  // Times repeat (a day has 86,400 seconds): one object per time of day, made once.
  pybind11::object Time(const ClockTime &time) const;

 private:
  static PyObject *NewText(std::string_view text);
  PyObject *NewDecimal(std::string_view text) const;
  PyObject *NewDate(const CivilDate &date) const;
  PyObject *NewTime(const ClockTime &time) const;

  pybind11::object decimal_;  // the class decimal.Decimal
  mutable std::vector<pybind11::object> times_;
};

}  // namespace qadb::python
