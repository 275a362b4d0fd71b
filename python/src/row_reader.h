// Iterating over a database's rows from Python: a thread of its own reads the records a batch at a
// time into a few buffers that go round, while each row of the batch before becomes a tuple of
// Python values.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/cell_values.h"
#include "src/open_table.h"

namespace qadb::python {

// The cells of up to a batch of rows, end to end.
class RowBatch : public CellTarget {
 public:
  void Start(size_t limit);
  void OnCell(size_t column, std::string_view text, bool null, ValueKind kind) override;
  bool OnRowEnd() override;
  size_t rows() const { return rows_; }
  // A failed read of the file while this batch was read (the rows then end early).
  std::string readError;
  struct CellRef {
    size_t offset;
    size_t size;
    bool null;
    ValueKind kind;
  };
  const std::vector<CellRef> &cells() const { return cells_; }
  std::string_view Text(const CellRef &cell) const { return {bytes_.data() + cell.offset, cell.size}; }

 private:
  std::string bytes_;
  std::vector<CellRef> cells_;
  size_t rows_ = 0;
  size_t limit_ = 0;
};

// The reading thread and its batches: it fills the free ones, the reader takes the full ones in
// order and gives each back when done with it. Touches nothing of Python.
class BatchReading {
 public:
  explicit BatchReading(OpenTable &table);
  // Stops the thread after the batch it reads, and waits for it.
  ~BatchReading();
  BatchReading(const BatchReading &) = delete;
  BatchReading &operator=(const BatchReading &) = delete;
  // Gives back the last batch taken and waits for the next full one; null once the data has ended
  // (the thread is then done). Call without the GIL.
  RowBatch *Next();

 private:
  void Run();

  OpenTable &table_;
  std::vector<RowBatch> batches_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<RowBatch *> free_;
  std::deque<RowBatch *> full_;
  RowBatch *taken_ = nullptr;
  bool ended_ = false;
  bool cancelled_ = false;
  std::thread thread_;
};

// One iterator may be shared by threads: one call at a time goes on, the others wait for it (the
// GIL released while they wait), so each row is given once and whole.
class RowReader {
 public:
  RowReader(const std::string &path, const std::string &encoding, ValueMode mode, bool keepEmptyText = false,
            bool recover = false);
  // The next row as a tuple; raises StopIteration after the last, ValueError once closed.
  pybind11::tuple Next();
  // The type's tp_iternext: a row of the batch at hand made at once, without pybind11's call;
  // anything else (the next batch, the end, an error, a call going on) through Next.
  static PyObject *IterNext(PyObject *self);
  // Stops the reading and lets go of the file (after a call going on in another thread); the
  // rows not yet given are not read. Called when the database is closed.
  void Close();

 private:
  bool Fill();
  // The row at next_ as a new tuple, or null with the Python error set. Claimed, GIL held.
  PyObject *MakeRow() const;
  // Sets *row (a tuple, or null with the error set) when the row could be given here.
  bool TryNextInBatch(PyObject **row);
  // Holds busy_ for the call, waiting for it without the GIL.
  class Claim {
   public:
    explicit Claim(RowReader &reader);
    ~Claim();

   private:
    RowReader &reader_;
    std::unique_lock<std::mutex> lock_;
  };

  std::unique_ptr<OpenTable> table_;
  CellValues values_;
  std::vector<ValueType> types_;
  std::unique_ptr<BatchReading> reading_;  // from the first row on
  RowBatch *batch_ = nullptr;
  size_t next_ = 0;             // the row of the batch Next gives next
  uint64_t given_ = 0;          // rows given so far
  uint64_t damagedRecord_ = 0;  // the first damaged record, 0 for none: the rows stop before it
  std::string damage_;
  bool more_ = true;
  bool warned_ = false;  // the host's warnings about values not of their type, after the last row
  bool closed_ = false;
  std::mutex busy_;  // held by the call going on: Fill releases the GIL in the middle of it
  std::atomic<std::thread::id> owner_{};  // the thread holding busy_, to refuse a call from within
};

// The number of records, read through without building any value (GIL released while reading).
uint64_t CountRecords(const std::string &path, const std::string &encoding, ValueMode mode,
                      bool recover = false);

}  // namespace qadb::python
