// The extension module qadb._qadb: the C++ side of the qadb package. The package's own modules
// (qadb/__init__.py) give the documented API on top of it.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "src/column_reader.h"
#include "src/export_call.h"
#include "src/open_table.h"
#include "src/row_reader.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace qadb::python {
namespace {

// The match is exact, so "Stored" is refused with ValueError. The bindings below call it while
// they build their arguments, so a wrong name fails before the database is opened.
ValueMode ModeFromName(const std::string &values) {
  if (values == "stored") return ValueMode::kStored;
  if (values == "display") return ValueMode::kDisplay;
  throw py::value_error("values must be 'stored' or 'display', not '" + values + "'");
}

// Each tuple keeps the order that the docstring of the "fields" property names, and Python code
// unpacks it by position. A new item therefore has to be added here and in that docstring
// together.
py::list FieldsOf(const OpenTable &table) {
  py::list fields;
  for (const Column &column : table.columns()) {
    // A negative count becomes None: OpenTable leaves -1 for number fields shown as stored and for
    // text, dates and times. Zero is a real answer, so a number field without decimals gives 0 and
    // not None.
    py::object decimals =
        column.decimals < 0 ? py::object(py::none()) : py::object(py::int_(column.decimals));
    fields.append(py::make_tuple(column.name, column.column, column.type, decimals, column.grouping));
  }
  return fields;
}

// The two flags are tested in turn, so "before" wins should both be set, and "none" is the answer
// when neither is.
const char *CurrencyPosition(const host::DisplaySettings &settings) {
  if (settings.symbolBefore()) return "before";
  if (settings.symbolAfter()) return "after";
  return "none";
}

// Values come straight from the schema's settings except the symbol, which is one byte in the
// database's code page and so goes through the table's transcoder to become text. The keys are
// what Python code looks up, so renaming one breaks its readers.
py::dict SettingsOf(const OpenTable &table) {
  const host::DisplaySettings &s = table.settings();
  py::dict settings;
  settings["currency_symbol"] = table.CurrencySymbol();
  settings["currency_position"] = CurrencyPosition(s);
  settings["currency_space"] = s.symbolSpaced();
  settings["money_decimals"] = s.moneyDecimals;
  settings["decimal_comma"] = s.decimalComma();
  settings["time_format"] = s.timeFormat;
  settings["date_format"] = s.dateFormat;
  return settings;
}

}  // namespace
}  // namespace qadb::python

using namespace qadb::python;

// The first argument must agree with the built module's file name, because importing _qadb makes
// Python look for a function called PyInit__qadb.
PYBIND11_MODULE(_qadb, m) {
  m.doc() = "The C++ side of the qadb package: the filter, the host library and the column builders.";

  py::class_<OpenTable>(m, "Table", "A database opened for its field list.")
      .def(py::init([](const std::string &path, const std::string &encoding, const std::string &values,
                       bool recover) {
             // The false is keepEmptyText. It bears only on cell values, and this class offers
             // just the fields and settings, both ready once the constructor has read the field
             // list.
             return std::make_unique<OpenTable>(path, encoding, ModeFromName(values), false, recover);
           }),
           "path"_a, "encoding"_a, "values"_a, "recover"_a = false)
      .def_property_readonly("fields", &FieldsOf, "(name, column, type, decimals, grouping) of every field.")
      .def_property_readonly("settings", &SettingsOf, "The display settings.");

  // Held in a variable because the type object is needed again after the methods are defined.
  // Python refills the tp_iternext slot whenever __next__ is assigned on a type, so the direct
  // assignment of IterNext has to stay after the def calls; placed before them, it would be
  // overwritten and next() would take the slower lookup.
  py::class_<RowReader> rowReader(m, "RowReader",
                                  "The rows of a database as tuples, read a batch at a time.");
  rowReader
      .def(py::init([](const std::string &path, const std::string &encoding, const std::string &values,
                       bool keepEmptyText, bool recover) {
             return std::make_unique<RowReader>(path, encoding, ModeFromName(values), keepEmptyText, recover);
           }),
           "path"_a, "encoding"_a, "values"_a, "keep_empty_text"_a = false, "recover"_a = false)
      .def("__iter__", [](RowReader &self) -> RowReader & { return self; })
      .def("__next__", &RowReader::Next)
      .def("close", &RowReader::Close, "Stops the reading; the next row raises ValueError.");
  // next() goes straight to the rows; __next__ stays for explicit calls and the rare cases.
  reinterpret_cast<PyTypeObject *>(rowReader.ptr())->tp_iternext = &RowReader::IterNext;

  m.def(
      "count",
      [](const std::string &path, const std::string &encoding, const std::string &values, bool recover) {
        return CountRecords(path, encoding, ModeFromName(values), recover);
      },
      "path"_a, "encoding"_a, "values"_a, "recover"_a = false, "The number of records, read through.");

  // The optional and vector arguments rely on pybind11/stl.h: None for nrows arrives as nullopt,
  // which differs from 0. The counts are unsigned, so a negative nrows or offset does not convert
  // and the call raises TypeError before the body runs.
  m.def(
      "read_columns",
      [](const std::string &path, const std::string &encoding, const std::string &values, py::object usecols,
         std::optional<uint64_t> nrows, bool decimalObjects, bool keepEmptyText, uint64_t offset,
         bool recover) {
        // The values go in by position and several neighbours share a type, such as path and
        // encoding or the two flags after nrows. Swapping those would still compile, so the order
        // has to be checked by hand against ColumnRequest.
        return ReadColumns(ColumnRequest{path, encoding, ModeFromName(values), std::move(usecols), nrows,
                                         decimalObjects, keepEmptyText, offset, recover});
      },
      "path"_a, "encoding"_a, "values"_a, "usecols"_a, "nrows"_a, "decimal_objects"_a,
      "keep_empty_text"_a = false, "offset"_a = 0, "recover"_a = false,
      "(rows, [(column, array, mask or None), ...]) for pandas.");

  py::class_<ColumnChunks>(m, "ColumnChunks", "read_pandas(chunksize=N): the columns N records at a time.")
      .def(py::init([](const std::string &path, const std::string &encoding, const std::string &values,
                       py::object usecols, std::optional<uint64_t> nrows, bool decimalObjects,
                       bool keepEmptyText, uint64_t chunkRows, uint64_t offset, bool recover) {
             // Filled by position in the same order as in read_columns above; a field added to
             // ColumnRequest has to be handled in both places.
             ColumnRequest request{path,   encoding,       ModeFromName(values), std::move(usecols),
                                   nrows,  decimalObjects, keepEmptyText,        offset,
                                   recover};
             // The request is a local that ends with this lambda, while the new object lives on in
             // Python across many __next__ calls. Its constructor must therefore take over what it
             // needs and not keep a reference.
             return std::make_unique<ColumnChunks>(request, chunkRows);
           }),
           "path"_a, "encoding"_a, "values"_a, "usecols"_a, "nrows"_a, "decimal_objects"_a,
           "keep_empty_text"_a, "chunk_rows"_a, "offset"_a = 0, "recover"_a = false)
      .def("__iter__", [](ColumnChunks &self) -> ColumnChunks & { return self; })
      .def("__next__", &ColumnChunks::Next);

  // Arguments up to salvage have no default and must be passed; those from keep_empty_text on may
  // be left out. The argument names are matched to the lambda's parameters by position, so both
  // lists must change together.
  m.def(
      "export",
      [](const std::string &input, const std::string &output, const std::string &format,
         const std::string &encoding, const std::string &values, const std::string &table,
         const std::string &dialect, bool header, std::optional<uint64_t> limit, bool force, bool salvage,
         bool keepEmptyText, std::vector<std::string> columns, uint64_t offset, bool recover,
         const std::string &ifExists, const std::string &names, const std::string &delimiter,
         const std::string &quote, std::optional<std::string> null, bool crlf, bool bom) {
        ExportRequest request{input,
                              output,
                              format,
                              encoding,
                              values,
                              table,
                              dialect,
                              header,
                              limit,
                              force,
                              salvage,
                              keepEmptyText,
                              std::move(columns),
                              offset,
                              recover,
                              ifExists,
                              names,
                              delimiter,
                              quote,
                              std::move(null),
                              crlf,
                              bom};
        return ExportDatabase(request);
      },
      "input"_a, "output"_a, "format"_a, "encoding"_a, "values"_a, "table"_a, "dialect"_a, "header"_a,
      "limit"_a, "force"_a, "salvage"_a, "keep_empty_text"_a = false,
      "columns"_a = std::vector<std::string>{}, "offset"_a = 0, "recover"_a = false, "if_exists"_a = "",
      "names"_a = "", "delimiter"_a = "", "quote"_a = "", "null"_a = std::nullopt, "crlf"_a = false,
      "bom"_a = false, "qadb export of one database to one output file; the number of records written.");
}
