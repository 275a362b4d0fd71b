/*
 * Moves cells from a reading thread to a converting one. OnCell files each chosen cell under its
 * slot, and OnRowEnd counts rows and passes on full chunks through the queue, whose mutex guards
 * everything the two threads share there. Columns kept whole bypass the queue, so they may be read
 * only after Join.
 */
#include "src/column_gatherer.h"

namespace qadb::python {

void ChunkQueue::Push(std::vector<RawColumn> chunk) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    chunks_.push_back(std::move(chunk));
  }
  ready_.notify_one();
}

void ChunkQueue::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  ready_.notify_one();
}

bool ChunkQueue::Pop(std::vector<RawColumn> *chunk) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The condition is tested under the lock, so a Push or Finish that came before the wait is not
  // missed.
  ready_.wait(lock, [this] { return finished_ || !chunks_.empty(); });
  // Chunks still queued at Finish are delivered first; only an empty queue ends the loop.
  if (chunks_.empty()) return false;
  *chunk = std::move(chunks_.front());
  chunks_.pop_front();
  return true;
}

void ChunkQueue::Recycle(std::vector<RawColumn> chunk) {
  std::lock_guard<std::mutex> lock(mutex_);
  spare_.push_back(std::move(chunk));
}

std::vector<RawColumn> ChunkQueue::Spare(size_t width) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (spare_.empty()) return std::vector<RawColumn>(width);
  std::vector<RawColumn> chunk = std::move(spare_.back());
  spare_.pop_back();
  // Clearing happens on reuse, so a recycled chunk's old cells cannot mix with new ones.
  for (RawColumn &column : chunk) column.Clear();
  return chunk;
}

ColumnGatherer::ColumnGatherer(size_t width, const std::vector<size_t> &chosen, std::vector<bool> chunked,
                               std::optional<uint64_t> nrows, uint64_t rows)
    : slot_(width, kSkipped),
      chunked_(std::move(chunked)),
      whole_(chosen.size()),
      chunk_(chosen.size()),
      nrows_(nrows) {
  for (size_t k = 0; k < chosen.size(); ++k) {
    slot_[chosen[k]] = k;
    if (!chunked_[k]) whole_[k].Reserve(nrows && *nrows < rows ? *nrows : rows);
  }
}

ColumnGatherer::~ColumnGatherer() {
  // Must be set before joining: the reader sees it at its next row end and stops.
  cancelled_ = true;
  Join();
}

void ColumnGatherer::Start(OpenTable &table) {
  // OnRowEnd can stop only after a row, so a limit of zero must be handled before reading starts.
  if (nrows_ && *nrows_ == 0) {
    queue_.Finish();
    return;
  }
  thread_ = std::thread([this, &table] {
    table.Read(*this);
    // Passes on the last, partly filled chunk: of 20,000 rows, 16,384 went earlier and 3,616 go
    // here. It must precede Finish.
    HandOver();
    queue_.Finish();
  });
}

void ColumnGatherer::Join() {
  if (thread_.joinable()) thread_.join();
}

void ColumnGatherer::OnCell(size_t column, std::string_view text, bool null, ValueKind kind) {
  size_t k = slot_[column];
  if (k == kSkipped) return;
  (chunked_[k] ? chunk_[k] : whole_[k]).Add(text, null, kind);
}

bool ColumnGatherer::OnRowEnd() {
  if (++chunkRows_ == kChunkRows) HandOver();
  // With a limit of 3, the third row end returns false. Without one, rows_ is not counted.
  return !cancelled_ && (!nrows_ || ++rows_ < *nrows_);
}

void ColumnGatherer::HandOver() {
  if (chunkRows_ == 0) return;
  chunkRows_ = 0;
  queue_.Push(std::move(chunk_));
  // The move left chunk_ without usable columns; the next OnCell needs a full set again.
  chunk_ = queue_.Spare(whole_.size());
}

}  // namespace qadb::python
