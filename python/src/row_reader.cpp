#include "src/row_reader.h"

#include "src/python_errors.h"

namespace py = pybind11;

namespace qadb::python {
namespace {

// Rows read at a time: large enough that the filter's calls are few, small enough to stay in cache.
constexpr size_t kBatchRows = 2048;
// Batches going round: one being read, one being turned into tuples, one ready in between.
constexpr size_t kBatches = 3;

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

BatchReading::BatchReading(OpenTable &table) : table_(table), batches_(kBatches) {
  for (RowBatch &batch : batches_) free_.push_back(&batch);
  thread_ = std::thread([this] { Run(); });
}

BatchReading::~BatchReading() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BatchReading::Run() {
  for (bool more = true; more;) {
    RowBatch *batch = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return cancelled_ || !free_.empty(); });
      if (cancelled_) return;
      batch = free_.front();
      free_.pop_front();
    }
    batch->Start(kBatchRows);
    more = table_.Read(*batch);
    batch->readError = table_.readError().detail;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      full_.push_back(batch);
      ended_ = !more;
    }
    changed_.notify_all();
  }
}

RowBatch *BatchReading::Next() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (taken_ != nullptr) {
    free_.push_back(taken_);
    taken_ = nullptr;
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return ended_ || !full_.empty(); });
  if (full_.empty()) return nullptr;
  taken_ = full_.front();
  full_.pop_front();
  return taken_;
}

RowReader::RowReader(const std::string &path, const std::string &encoding, ValueMode mode, bool keepEmptyText,
                     bool recover)
    : table_(std::make_unique<OpenTable>(path, encoding, mode, keepEmptyText, recover)) {
  for (const Column &column : table_->columns()) types_.push_back(column.value);
  damagedRecord_ = table_->FirstDamage(&damage_);
  table_->RequireNoReadError();
}

bool RowReader::Fill() {
  if (!reading_) reading_ = std::make_unique<BatchReading>(*table_);
  next_ = 0;
  {
    py::gil_scoped_release release;
    batch_ = reading_->Next();
  }
  if (batch_ == nullptr) {
    more_ = false;
    return false;
  }
  if (!batch_->readError.empty()) {
    more_ = false;
    RaiseOsMessage(batch_->readError, table_->path());
  }
  return batch_->rows() > 0 || Fill();
}

RowReader::Claim::Claim(RowReader &reader) : reader_(reader), lock_(reader.busy_, std::try_to_lock) {
  if (!lock_.owns_lock()) {
    // A value made in the call may run Python code that calls again: that would wait for itself.
    if (reader.owner_.load() == std::this_thread::get_id())
      throw py::value_error("the rows are already being read in this thread");
    // Waiting with the GIL held would keep the thread in the call from taking it back.
    py::gil_scoped_release release;
    lock_.lock();
  }
  reader.owner_.store(std::this_thread::get_id());
}

RowReader::Claim::~Claim() { reader_.owner_.store(std::thread::id()); }

void RowReader::Close() {
  Claim claim(*this);
  closed_ = true;
  py::gil_scoped_release release;  // the reading thread ends after the batch it reads
  reading_.reset();
  batch_ = nullptr;
  table_.reset();
}

py::tuple RowReader::Next() {
  Claim claim(*this);
  if (closed_) throw py::value_error("I/O operation on a closed database");
  // The rows before a damaged record are whole; there the iteration fails, and stays failed.
  if (damagedRecord_ != 0 && given_ + 1 >= damagedRecord_)
    RaiseDamagedDatabase(damage_, table_->path(), damagedRecord_);
  if ((batch_ == nullptr || next_ >= batch_->rows()) && (!more_ || !Fill())) {
    if (!warned_) {
      warned_ = true;
      WarnAll(table_->Warnings());
    }
    throw py::stop_iteration();
  }
  PyObject *row = MakeRow();
  if (row == nullptr) throw py::error_already_set();
  ++next_;
  ++given_;
  return py::reinterpret_steal<py::tuple>(row);
}

PyObject *RowReader::MakeRow() const {
  size_t width = types_.size();
  PyObject *row = PyTuple_New(static_cast<Py_ssize_t>(width));
  if (row == nullptr) return nullptr;
  const RowBatch::CellRef *cell = batch_->cells().data() + next_ * width;
  for (size_t i = 0; i < width; ++i, ++cell) {
    PyObject *value = values_.New(types_[i], cell->kind, batch_->Text(*cell), cell->null);
    if (value == nullptr) {
      Py_DECREF(row);
      return nullptr;
    }
    PyTuple_SET_ITEM(row, static_cast<Py_ssize_t>(i), value);
  }
  return row;
}

bool RowReader::TryNextInBatch(PyObject **row) {
  std::unique_lock<std::mutex> lock(busy_, std::try_to_lock);
  if (!lock.owns_lock() || closed_ || batch_ == nullptr || next_ >= batch_->rows()) return false;
  if (damagedRecord_ != 0 && given_ + 1 >= damagedRecord_) return false;
  // Only this thread compares the owner with itself: no ordering needed.
  owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  *row = MakeRow();
  owner_.store(std::thread::id(), std::memory_order_relaxed);
  if (*row != nullptr) {
    ++next_;
    ++given_;
  }
  return true;
}

PyObject *RowReader::IterNext(PyObject *self) {
  // pybind11's own layout for a class with one C++ type and its holder.
  auto *instance = reinterpret_cast<py::detail::instance *>(self);
  if (instance->simple_layout && instance->simple_holder_constructed) {
    auto *reader = static_cast<RowReader *>(instance->simple_value_holder[0]);
    PyObject *row = nullptr;
    if (reader != nullptr && reader->TryNextInBatch(&row)) return row;
  }
  static PyObject *const name = PyUnicode_InternFromString("__next__");
  return PyObject_CallMethodNoArgs(self, name);
}

uint64_t CountRecords(const std::string &path, const std::string &encoding, ValueMode mode, bool recover) {
  OpenTable table(path, encoding, mode, false, recover);
  table.RequireWhole();
  CountingTarget target;
  {
    py::gil_scoped_release release;
    table.Read(target);
  }
  table.RequireNoReadError();
  return table.rows();
}

}  // namespace qadb::python
