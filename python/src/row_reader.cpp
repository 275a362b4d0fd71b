#include "src/row_reader.h"

#include "src/python_errors.h"

namespace py = pybind11;

namespace qadb::python {
namespace {

// Rows read at a time: large enough that the filter's calls are few, small enough to stay in cache.
constexpr size_t kBatchRows = 2048;

class CountingTarget : public CellTarget {
 public:
  void OnCell(size_t, std::string_view, bool, ValueKind) override {}
  bool OnRowEnd() override { return true; }
};

}  // namespace

void RowBatch::Start(size_t limit) {
  bytes_.clear();
  cells_.clear();
  rows_ = 0;
  limit_ = limit;
}

void RowBatch::OnCell(size_t, std::string_view text, bool null, ValueKind kind) {
  cells_.push_back({bytes_.size(), text.size(), null, kind});
  bytes_.append(text);
}

bool RowBatch::OnRowEnd() { return ++rows_ < limit_; }

RowReader::RowReader(const std::string &path, const std::string &encoding, ValueMode mode)
    : table_(std::make_unique<OpenTable>(path, encoding, mode)) {
  for (const Column &column : table_->columns()) types_.push_back(column.value);
}

bool RowReader::Fill() {
  batch_.Start(kBatchRows);
  next_ = 0;
  {
    py::gil_scoped_release release;
    more_ = table_->Read(batch_);
  }
  return batch_.rows() > 0;
}

py::tuple RowReader::Next() {
  if (next_ >= batch_.rows() && (!more_ || !Fill())) {
    if (!warned_) {
      warned_ = true;
      WarnAll(table_->Warnings());
    }
    throw py::stop_iteration();
  }
  size_t width = types_.size();
  py::tuple row(width);
  const RowBatch::CellRef *cell = batch_.cells().data() + next_ * width;
  for (size_t i = 0; i < width; ++i, ++cell) {
    PyTuple_SET_ITEM(row.ptr(), static_cast<Py_ssize_t>(i),
                     values_.Make(types_[i], cell->kind, batch_.Text(*cell), cell->null).release().ptr());
  }
  ++next_;
  return row;
}

uint64_t CountRecords(const std::string &path, const std::string &encoding, ValueMode mode) {
  OpenTable table(path, encoding, mode);
  CountingTarget target;
  py::gil_scoped_release release;
  table.Read(target);
  return table.rows();
}

}  // namespace qadb::python
