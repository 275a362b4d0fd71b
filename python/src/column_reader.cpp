#include "src/column_reader.h"

#include <pybind11/numpy.h>

#include <limits>

#include "src/cell_values.h"
#include "src/column_gatherer.h"
#include "src/python_errors.h"
#include "src/raw_column.h"
#include "src/stored_forms.h"

namespace py = pybind11;

namespace qadb::python {
namespace {

// A column that becomes Python objects whatever it holds: text, times, Decimal objects.
bool AlwaysObjects(ValueType type, bool decimalObjects) {
  return type == ValueType::kText || type == ValueType::kTime ||
         (type == ValueType::kDecimal && decimalObjects);
}

// An object column made a chunk at a time: the references it owns until they go into the array.
class ObjectColumnBuilder {
 public:
  ObjectColumnBuilder() = default;
  ObjectColumnBuilder(const ObjectColumnBuilder &) = delete;
  ObjectColumnBuilder &operator=(const ObjectColumnBuilder &) = delete;
  ObjectColumnBuilder(ObjectColumnBuilder &&) = default;
  ~ObjectColumnBuilder() {
    for (PyObject *object : objects_) Py_DECREF(object);
  }
  void Reserve(size_t cells) { objects_.reserve(cells); }
  void Append(const RawColumn &raw, ValueType type, const CellValues &values) {
    RawColumn::Reader reader(raw);
    RawCell cell;
    while (reader.Next(&cell))
      objects_.push_back(values.Make(type, cell.kind, cell.text, cell.null).release().ptr());
  }
  // The array, which takes over the references.
  py::array Take() {
    py::array array(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(objects_.size())});
    auto **slots = static_cast<PyObject **>(array.mutable_data());
    for (size_t i = 0; i < objects_.size(); ++i) {
      PyObject *old = slots[i];
      slots[i] = objects_[i];
      Py_XDECREF(old);
    }
    objects_.clear();
    return array;
  }

 private:
  std::vector<PyObject *> objects_;
};

// Days the datetime64[ns] range holds on either side of 1970-01-01.
constexpr int64_t kNanosecondsPerDay = 86'400'000'000'000;
constexpr int64_t kDatetimeDaysLimit = std::numeric_limits<int64_t>::max() / kNanosecondsPerDay;

py::array ObjectColumn(const RawColumn &raw, ValueType type, const CellValues &values) {
  ObjectColumnBuilder builder;
  builder.Reserve(raw.size());
  builder.Append(raw, type, values);
  return builder.Take();
}

// Fills an int64 column and its mask; false when a value is not an integer that fits.
bool IntegerColumn(const RawColumn &raw, int64_t *values, bool *mask) {
  RawColumn::Reader reader(raw);
  RawCell cell;
  for (size_t i = 0; reader.Next(&cell); ++i) {
    mask[i] = cell.null;
    values[i] = 0;
    if (!cell.null && !ReadInteger(cell.text, &values[i])) return false;
  }
  return true;
}

bool FloatColumn(const RawColumn &raw, double *values) {
  RawColumn::Reader reader(raw);
  RawCell cell;
  for (size_t i = 0; reader.Next(&cell); ++i) {
    values[i] = std::numeric_limits<double>::quiet_NaN();
    if (!cell.null && !ReadDecimalAsDouble(cell.text, &values[i])) return false;
  }
  return true;
}

// Nanoseconds since 1970, NaT (the smallest int64) for null; false for a text that is no date or
// a date outside the datetime64[ns] range.
bool DatetimeColumn(const RawColumn &raw, int64_t *values) {
  RawColumn::Reader reader(raw);
  RawCell cell;
  for (size_t i = 0; reader.Next(&cell); ++i) {
    values[i] = std::numeric_limits<int64_t>::min();
    if (cell.null) continue;
    CivilDate date;
    if (!ReadDate(cell.text, &date)) return false;
    int64_t days = DaysSinceEpoch(date);
    if (days < -kDatetimeDaysLimit || days > kDatetimeDaysLimit) return false;
    values[i] = days * kNanosecondsPerDay;
  }
  return true;
}

// The column as its NumPy array (and mask). A number column shown without decimals that holds a
// fraction is a decimal column; any column with a value the host kept as text is an object column.
py::tuple BuildColumn(const std::string &name, const RawColumn &raw, ValueType type, bool decimalObjects,
                      const CellValues &values) {
  auto n = static_cast<py::ssize_t>(raw.size());
  bool built = false;
  if (type == ValueType::kInteger && raw.AllOf(ValueKind::kInteger, ValueKind::kInteger)) {
    py::array_t<int64_t> data(n);
    py::array_t<bool> mask(n);
    {
      py::gil_scoped_release release;
      built = IntegerColumn(raw, data.mutable_data(), mask.mutable_data());
    }
    if (built) return py::make_tuple(name, data, mask);
    // Beyond 64 bits: Python's integers hold them exactly.
    return py::make_tuple(name, ObjectColumn(raw, type, values), py::none());
  }
  bool numbers = type == ValueType::kInteger || type == ValueType::kDecimal;
  if (numbers && raw.AllOf(ValueKind::kInteger, ValueKind::kDecimal)) {
    // Decimals, or a whole-number column holding fractions: float64, or exact objects if asked.
    type = ValueType::kDecimal;
    if (!decimalObjects) {
      py::array_t<double> data(n);
      {
        py::gil_scoped_release release;
        built = FloatColumn(raw, data.mutable_data());
      }
      if (built) return py::make_tuple(name, data, py::none());
    }
  }
  if (type == ValueType::kDate && raw.AllOf(ValueKind::kDate, ValueKind::kDate)) {
    py::array data(py::dtype("M8[ns]"), std::vector<py::ssize_t>{n});
    {
      py::gil_scoped_release release;
      built = DatetimeColumn(raw, static_cast<int64_t *>(data.mutable_data()));
    }
    if (built) return py::make_tuple(name, data, py::none());
  }
  return py::make_tuple(name, ObjectColumn(raw, type, values), py::none());
}

// The positions of the columns usecols keeps, in table order; ValueError for a name or position
// the table does not have.
std::vector<size_t> ChooseColumns(const std::vector<Column> &columns, const py::object &usecols) {
  std::vector<bool> keep(columns.size(), usecols.is_none());
  if (!usecols.is_none() && PyCallable_Check(usecols.ptr())) {
    for (size_t i = 0; i < columns.size(); ++i) keep[i] = py::bool_(usecols(columns[i].column));
  } else if (!usecols.is_none()) {
    if (py::isinstance<py::str>(usecols))
      throw py::value_error("usecols must be a list of names or positions, not a str");
    py::list missing;
    for (py::handle item : usecols) {
      if (py::isinstance<py::str>(item)) {
        std::string name = item.cast<std::string>();
        size_t i = 0;
        while (i < columns.size() && columns[i].column != name) ++i;
        if (i < columns.size()) {
          keep[i] = true;
        } else {
          missing.append(item);
        }
      } else {
        auto i = item.cast<py::ssize_t>();
        if (i >= 0 && static_cast<size_t>(i) < columns.size()) {
          keep[static_cast<size_t>(i)] = true;
        } else {
          missing.append(item);
        }
      }
    }
    if (!missing.empty()) {
      throw py::value_error("usecols do not match columns, columns expected but not found: " +
                            py::repr(missing).cast<std::string>());
    }
  }
  std::vector<size_t> chosen;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (keep[i]) chosen.push_back(i);
  }
  return chosen;
}

}  // namespace

namespace {

// The chosen columns of up to `rows` records from where the table's reading is, as
// [(column, array, mask or None), ...]; *read: how many records that was.
py::list GatherColumns(OpenTable &table, const std::vector<size_t> &chosen, std::optional<uint64_t> nrows,
                       uint64_t rows, bool decimalObjects, uint64_t *read) {
  const std::vector<Column> &columns = table.columns();
  uint64_t before = table.rows();
  std::vector<bool> chunked;
  for (size_t index : chosen) chunked.push_back(AlwaysObjects(columns[index].value, decimalObjects));
  CellValues values;
  std::vector<ObjectColumnBuilder> objects(chosen.size());
  for (size_t k = 0; k < chosen.size(); ++k) {
    if (chunked[k]) objects[k].Reserve(rows);
  }
  ColumnGatherer gatherer(columns.size(), chosen, chunked, nrows, rows);
  gatherer.Start(table);
  // The objects are made here, with the GIL, while the filter reads on the gatherer's thread.
  for (std::vector<RawColumn> chunk;;) {
    bool more = false;
    {
      py::gil_scoped_release release;
      more = gatherer.queue().Pop(&chunk);
    }
    if (!more) break;
    // Ctrl-C stops a long read here: the gatherer's destructor stops the reading thread.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    for (size_t k = 0; k < chosen.size(); ++k) {
      if (chunked[k]) objects[k].Append(chunk[k], columns[chosen[k]].value, values);
    }
    gatherer.queue().Recycle(std::move(chunk));
  }
  {
    py::gil_scoped_release release;
    gatherer.Join();
  }
  table.RequireNoReadError();
  py::list result;
  for (size_t k = 0; k < chosen.size(); ++k) {
    const Column &column = columns[chosen[k]];
    if (chunked[k]) {
      result.append(py::make_tuple(column.column, objects[k].Take(), py::none()));
    } else {
      result.append(BuildColumn(column.column, gatherer.whole(k), column.value, decimalObjects, values));
      gatherer.whole(k).Release();
    }
  }
  *read = table.rows() - before;
  return result;
}

}  // namespace

py::tuple ReadColumns(const ColumnRequest &request) {
  OpenTable table(request.path, request.encoding, request.mode, request.keepEmptyText, request.recover);
  std::vector<size_t> chosen = ChooseColumns(table.columns(), request.usecols);
  // The records before the first damaged one are whole: nrows may stop short of it.
  std::optional<uint64_t> upTo = request.nrows;
  if (upTo) *upTo += request.offset;
  uint64_t rows = table.RequireWhole(upTo);
  rows = rows > request.offset ? rows - request.offset : 0;
  if (request.nrows && *request.nrows < rows) rows = *request.nrows;
  uint64_t read = 0;
  // The offset's records are read through with no column kept.
  if (request.offset > 0) GatherColumns(table, {}, request.offset, 0, false, &read);
  py::list result = GatherColumns(table, chosen, request.nrows, rows, request.decimalObjects, &read);
  WarnAll(table.Warnings());
  return py::make_tuple(read, result);
}

ColumnChunks::ColumnChunks(const ColumnRequest &request, uint64_t chunkRows)
    : table_(std::make_unique<OpenTable>(request.path, request.encoding, request.mode, request.keepEmptyText,
                                         request.recover)),
      chosen_(ChooseColumns(table_->columns(), request.usecols)),
      chunkRows_(chunkRows),
      left_(request.nrows),
      decimalObjects_(request.decimalObjects) {
  if (chunkRows == 0) throw py::value_error("chunksize must be 1 or more");
  std::string damage;
  damagedRecord_ = table_->FirstDamage(&damage, &records_);
  damage_ = damage;
  table_->RequireNoReadError();
  // The offset's records are read through with no column kept; a damaged one among them comes
  // with the first chunk.
  if (request.offset > 0 && (damagedRecord_ == 0 || damagedRecord_ > request.offset)) {
    GatherColumns(*table_, {}, request.offset, 0, false, &read_);
    first_ = read_;
  }
}

py::tuple ColumnChunks::Next() {
  uint64_t rows = chunkRows_;
  if (left_ && *left_ < rows) rows = *left_;
  auto stop = [this] {
    if (!warned_) WarnAll(table_->Warnings());
    warned_ = true;
    throw py::stop_iteration();
  };
  if (rows == 0) stop();
  // As read_pandas does: no frame holds a damaged record, nor the whole records after it.
  if (damagedRecord_ != 0 && damagedRecord_ <= read_ + rows)
    RaiseDamagedDatabase(damage_, table_->path(), damagedRecord_);
  uint64_t read = 0;
  uint64_t room = records_ > read_ && records_ - read_ < rows ? records_ - read_ : rows;
  py::list columns = GatherColumns(*table_, chosen_, rows, room, decimalObjects_, &read);
  if (read == 0) stop();
  uint64_t start = read_ - first_;
  read_ += read;
  if (left_) *left_ -= read;
  return py::make_tuple(start, read, columns);
}

}  // namespace qadb::python
