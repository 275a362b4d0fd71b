// read_pandas's reading side: the chosen columns' cells gathered as the filter delivers them, on a
// thread of their own that touches nothing of Python. The cells of the columns that become Python
// objects whatever they hold (text, times) are handed over in chunks of rows as they fill, so the
// objects are made while the filter goes on reading; the other columns are kept whole, to be
// converted at the end, when their kinds are known.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "src/open_table.h"
#include "src/raw_column.h"

namespace qadb::python {

// Chunks from the reading thread to the converting one (one chunk: a RawColumn per chosen column,
// filled for the columns handed over in chunks).
class ChunkQueue {
 public:
  void Push(std::vector<RawColumn> chunk);
  void Finish();
  // Waits for the next chunk; false once finished and empty. Call without the GIL.
  bool Pop(std::vector<RawColumn> *chunk);
  // A chunk converted, given back so that its memory is filled again (no new pages to fault in).
  void Recycle(std::vector<RawColumn> chunk);
  // A recycled chunk, emptied, or a new one of `width` columns.
  std::vector<RawColumn> Spare(size_t width);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::vector<RawColumn>> chunks_;
  std::vector<std::vector<RawColumn>> spare_;
  bool finished_ = false;
};

class ColumnGatherer : public CellTarget {
 public:
  // chosen: the table's column indexes to keep; chunked: for each of them, whether it goes over
  // in chunks.
  // rows: the records there will be, to make room for at once.
  ColumnGatherer(size_t width, const std::vector<size_t> &chosen, std::vector<bool> chunked,
                 std::optional<uint64_t> nrows, uint64_t rows);
  ColumnGatherer(const ColumnGatherer &) = delete;
  ColumnGatherer &operator=(const ColumnGatherer &) = delete;
  // Stops the reading thread and waits for it.
  ~ColumnGatherer();

  // Reads every record (up to nrows) on a thread of its own.
  void Start(OpenTable &table);
  // Waits for the reading to end.
  void Join();
  ChunkQueue &queue() { return queue_; }
  // A column kept whole, once Join returned.
  RawColumn &whole(size_t k) { return whole_[k]; }

  void OnCell(size_t column, std::string_view text, bool null, ValueKind kind) override;
  bool OnRowEnd() override;

 private:
  static constexpr size_t kSkipped = std::numeric_limits<size_t>::max();
  static constexpr size_t kChunkRows = 16384;
  void HandOver();

  std::vector<size_t> slot_;  // per column of the table: its place among the chosen, or kSkipped
  std::vector<bool> chunked_;
  std::vector<RawColumn> whole_;
  std::vector<RawColumn> chunk_;
  size_t chunkRows_ = 0;
  std::optional<uint64_t> nrows_;
  uint64_t rows_ = 0;
  ChunkQueue queue_;
  std::atomic<bool> cancelled_{false};
  std::thread thread_;
};

}  // namespace qadb::python
