// A progress bar on stderr for long work: how far each job's reading is into its file (the block
// position of the last record) against the files' total size. It appears only on a terminal and
// only once the work has taken more than a moment; otherwise it stays silent.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qadb::host {

class Progress {
 public:
  // One slot per job, sized with the job's file; shown only when enabled.
  Progress(bool enabled, std::vector<uint64_t> fileSizes);
  ~Progress();
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  // Called by job `job` as it reads: its position in its file and the records so far.
  void Update(size_t job, uint64_t position, uint64_t records) {
    slots_[job].position.store(position, std::memory_order_relaxed);
    slots_[job].records.store(records, std::memory_order_relaxed);
  }
  void Finish(size_t job) { Update(job, sizes_[job], slots_[job].records.load(std::memory_order_relaxed)); }

  // Whether stderr is a terminal (progress is worth drawing there).
  static bool StderrIsTerminal();

 private:
  struct Slot {
    std::atomic<uint64_t> position{0};
    std::atomic<uint64_t> records{0};
  };
  void Run();
  void Draw();

  std::vector<uint64_t> sizes_;
  std::unique_ptr<Slot[]> slots_;
  uint64_t total_ = 0;
  bool drawn_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace qadb::host
