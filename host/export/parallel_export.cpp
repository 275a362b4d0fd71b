#include "host/export/parallel_export.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/export/export_pipeline.h"
#include "host/filter/database_reader.h"
#include "host/platform/memory_stream.h"
#include "host/writers/output_buffer.h"
#include "host/writers/table_writer.h"

namespace qadb::host {
namespace {

constexpr size_t kWorkerBufferBytes = 64u << 10;

// Passes everything to the export's consumer and ends the reading after the range's last record
// (or when the export is given up).
class RangeConsumer : public TableStage {
 public:
  RangeConsumer(TableStage &inner, const std::atomic<bool> &cancel) : inner_(inner), cancel_(cancel) {}

  void Start(const RecordRange &range) {
    range_ = range;
    rows_ = 0;
  }
  uint64_t rows() const { return rows_; }
  uint32_t lastBlockPos() const { return lastBlockPos_; }

  void OnFields(const std::vector<Field> &fields) override { inner_.OnFields(fields); }
  void OnCell(size_t index, const Cell &cell) override { inner_.OnCell(index, cell); }
  void OnRow(Cell *cells, size_t count) override { inner_.OnRow(cells, count); }
  bool OnRowEnd(size_t cells, uint32_t blockPos) override {
    return Counted(inner_.OnRowEnd(cells, blockPos), blockPos);
  }

 private:
  bool Counted(bool more, uint32_t blockPos) {
    ++rows_;
    lastBlockPos_ = blockPos;
    return more && !cancel_.load(std::memory_order_relaxed) && (range_.open || blockPos != range_.last);
  }

  TableStage &inner_;
  const std::atomic<bool> &cancel_;
  RecordRange range_;
  uint64_t rows_ = 0;
  uint32_t lastBlockPos_ = 0;
};

// One filter instance over its own descriptor, converting ranges into memory through the chain
// of consumers the export uses: the range's stop, typed values, the writer.
class RangeReader {
 public:
  RangeReader(const FilterLibrary &library, const ExportOptions &options, const std::string &table,
              const std::atomic<bool> &cancel)
      : reader_(library),
        buffer_(stream_.file(), kWorkerBufferBytes),
        options_(options),
        table_(table),
        cancel_(cancel) {}

  bool Open(const std::string &path, Error *error) {
    if (stream_.file() == nullptr) {
      *error = MakeError(ErrorKind::kWriteFailed, "cannot make a memory stream");
      return false;
    }
    if (!reader_.Open(path, error, options_.values)) return false;
    writer_ = MakeExportWriter(options_, table_, &buffer_, "");
    pipeline_ = std::make_unique<ExportPipeline>(*writer_, options_, reader_.schema());
    pipeline_->LeaveOut({});  // a whole database: nothing to leave out
    range_ = std::make_unique<RangeConsumer>(pipeline_->input(), cancel_);
    reader_.SetConsumer(range_.get());
    reader_.ReadFields();
    if (reader_.readError().failed()) *error = reader_.readError();
    return !reader_.readError().failed();
  }

  // Converts the range's records into *out (appended); false when a read or the writer failed.
  bool Convert(const RecordRange &range, std::string *out, Error *error) {
    stream_.SetTarget(out);
    StreamSaveData position{};
    position.nextBlockPos = range.first;
    position.recordBlockPos = range.first;
    reader_.RestoreData(position);
    reader_.SetSkippingRecords(range.skipping);
    pipeline_->StartAtRecord(range.firstRecord);
    range_->Start(range);
    reader_.ReadRecords();
    bool written = buffer_.Flush();
    stream_.SetTarget(nullptr);
    if (reader_.readError().failed()) {
      *error = reader_.readError();
      return false;
    }
    if (!written) *error = Error{};  // the export names its output
    return written;
  }

  uint64_t rows() const { return range_->rows(); }
  uint32_t lastBlockPos() const { return range_->lastBlockPos(); }
  uint64_t droppedCells() const { return reader_.sink().droppedCells(); }
  const StoredValues *values() const { return pipeline_->values(); }

 private:
  DatabaseReader reader_;
  MemoryStream stream_;
  OutputBuffer buffer_;
  const ExportOptions &options_;
  const std::string &table_;
  const std::atomic<bool> &cancel_;
  std::unique_ptr<TableWriter> writer_;
  std::unique_ptr<ExportPipeline> pipeline_;
  std::unique_ptr<RangeConsumer> range_;
};

// A converted range waiting to be written out, in a ring of slots reused from range to range.
struct Slot {
  std::string bytes;
  bool ready = false;
  uint64_t rows = 0;
  uint32_t lastBlockPos = 0;
};

// The ranges found so far, the ranges claimed and written, and the slots between them.
class Pipeline {
 public:
  explicit Pipeline(size_t window) : slots_(window) {}

  void Publish(const RecordRange &range) {
    std::lock_guard lock(mutex_);
    ranges_.push_back(range);
    changed_.notify_all();
  }
  // Every range is published.
  void Walked() {
    std::lock_guard lock(mutex_);
    walked_ = true;
    changed_.notify_all();
  }

  // The next range for a worker, once it has a slot; false when there is none left.
  bool Claim(size_t *index, RecordRange *range) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      return cancel_ || (next_ < ranges_.size() && next_ < written_ + slots_.size()) ||
             (walked_ && next_ >= ranges_.size());
    });
    if (cancel_ || next_ >= ranges_.size()) return false;
    *index = next_++;
    *range = ranges_[*index];
    return true;
  }
  Slot &SlotOf(size_t index) { return slots_[index % slots_.size()]; }
  void Done(size_t index) {
    std::lock_guard lock(mutex_);
    SlotOf(index).ready = true;
    changed_.notify_all();
  }

  // The next range in order, once converted; null when every range is written (or given up).
  Slot *NextToWrite() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      return cancel_ || (written_ < ranges_.size() && SlotOf(written_).ready) ||
             (walked_ && written_ >= ranges_.size());
    });
    if (cancel_ || written_ >= ranges_.size()) return nullptr;
    return &SlotOf(written_);
  }
  void Written() {
    std::lock_guard lock(mutex_);
    Slot &slot = SlotOf(written_);
    slot.ready = false;
    slot.bytes.clear();
    ++written_;
    changed_.notify_all();
  }

  void Cancel() {
    std::lock_guard lock(mutex_);
    cancel_ = true;
    cancelFlag_.store(true);
    changed_.notify_all();
  }
  const std::atomic<bool> &cancelFlag() const { return cancelFlag_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordRange> ranges_;
  std::vector<Slot> slots_;
  size_t next_ = 0;     // the next range to claim
  size_t written_ = 0;  // ranges written out
  bool walked_ = false;
  bool cancel_ = false;
  std::atomic<bool> cancelFlag_{false};
};

}  // namespace

RangeSplit::RangeSplit(uint32_t first, uint32_t rangeBytes, std::function<void(const RecordRange &)> done)
    : rangeBytes_(rangeBytes), done_(std::move(done)) {
  range_.first = first;
  range_.last = first;
}

void RangeSplit::Record(uint32_t pos, bool skips) {
  ++records_;
  if (records_ == 1) {
    range_.first = pos;
  } else if (pos - range_.first >= rangeBytes_) {
    done_(range_);
    range_.first = pos;
    range_.firstRecord = records_;
    range_.skipping = SkippingRecords{};
  }
  range_.last = pos;
  if (skips) range_.skipping.Add(pos, previous_);
  previous_ = pos;
}

void RangeSplit::End() {
  range_.open = true;
  done_(range_);
}

bool ParallelExportFits(const ExportOptions &options, uint64_t fileSize, const SplitSettings &split) {
  bool rowsApart = FormatOf(options.format).splittable;
#ifdef _WIN32
  rowsApart = false;  // no memory streams (see MemoryStream)
#endif
  // An offset counts the records from the first, which only one reader sees.
  return rowsApart && !options.limit && options.offset == 0 && fileSize >= split.smallestFile;
}

ParallelReading ReadRecordsInParallel(const ParallelPlan &plan) {
  const std::string &in = plan.in;
  // The ranges in the export's options, without the header and the limit (ranges end where they end).
  ExportOptions rangeOptions = plan.options;
  rangeOptions.header = false;
  rangeOptions.csv.bom = false;  // the start of the output is the first reader's
  rangeOptions.limit.reset();

  ParallelReading result;
  Pipeline pipeline(static_cast<size_t>(plan.threads) + 2);
  std::mutex resultMutex;
  auto fail = [&](const Error &error) {
    std::lock_guard lock(resultMutex);
    if (result.ok) result.error = error;
    result.ok = false;
    pipeline.Cancel();
  };
  std::thread walker([&] {
    if (plan.findRanges([&](const RecordRange &range) { pipeline.Publish(range); })) {
      pipeline.Walked();
    } else {
      fail(Error{});
    }
  });
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < plan.threads; ++t) {
    workers.emplace_back([&] {
      RangeReader ranges(plan.library, rangeOptions, plan.table, pipeline.cancelFlag());
      Error error;
      if (!ranges.Open(plan.path, &error)) {
        error.path = in;
        fail(error);
        return;
      }
      size_t index = 0;
      RecordRange range;
      while (pipeline.Claim(&index, &range)) {
        Slot &slot = pipeline.SlotOf(index);
        if (!ranges.Convert(range, &slot.bytes, &error)) {
          if (error.failed()) error.path = in;
          fail(error);
          break;
        }
        slot.rows = ranges.rows();
        slot.lastBlockPos = ranges.lastBlockPos();
        pipeline.Done(index);
      }
      std::lock_guard lock(resultMutex);
      result.droppedCells += ranges.droppedCells();
      if (plan.values != nullptr && ranges.values() != nullptr)
        plan.values->Absorb(ranges.values()->doubts());
    });
  }

  uint64_t rows = 0;
  while (Slot *slot = pipeline.NextToWrite()) {
    errno = 0;
    if (std::fwrite(slot->bytes.data(), 1, slot->bytes.size(), plan.file) != slot->bytes.size()) {
      result.writeError = errno;
      fail(Error{});  // the export names its output
      break;
    }
    rows += slot->rows;
    if (plan.progress != nullptr) plan.progress->Update(plan.job, slot->lastBlockPos, rows);
    pipeline.Written();
  }
  walker.join();
  for (std::thread &worker : workers) worker.join();
  result.rows = rows;
  return result;
}

}  // namespace qadb::host
