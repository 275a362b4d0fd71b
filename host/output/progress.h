// A progress line on stderr for long work: how far each job's reading is into its file (the block
// position of the last record) against the files' total size, the records so far, and what a job
// is doing once its reading is done (closing a workbook, committing a SQLite database). It
// appears only on a terminal and only once the work has taken more than a moment; it always fits
// the terminal's width, and it is cleared when the work ends or a signal stops the program.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qadb::host {

// The line drawn for a fraction done (percent), the records so far and the phase (may be
// empty), in at most columns - 1 characters so the terminal never wraps it.
std::string ProgressLine(int columns, int percent, uint64_t records, const std::string &phase);

class Progress {
 public:
  struct Settings {
    std::FILE *out = stderr;
    std::chrono::milliseconds quietStart{700};  // work shorter than this shows nothing
    int columns = 0;                            // 0: the terminal's width, asked at each draw
  };

  // One slot per job, sized with the job's file; shown only when enabled.
  Progress(bool enabled, std::vector<uint64_t> fileSizes)
      : Progress(enabled, std::move(fileSizes), Settings()) {}
  Progress(bool enabled, std::vector<uint64_t> fileSizes, const Settings &settings);
  ~Progress();
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  // Called by job `job` as it reads: its position in its file and the records so far.
  void Update(size_t job, uint64_t position, uint64_t records) {
    slots_[job].position.store(position, std::memory_order_relaxed);
    slots_[job].records.store(records, std::memory_order_relaxed);
  }
  // What job `job` does now that its reading is done, e.g. "closing xlsx"; null for nothing.
  // phase must outlive the job.
  void SetPhase(size_t job, const char *phase) { slots_[job].phase.store(phase, std::memory_order_relaxed); }
  void Finish(size_t job) {
    SetPhase(job, nullptr);
    Update(job, sizes_[job], slots_[job].records.load(std::memory_order_relaxed));
  }

  // Whether stderr is a terminal (progress is worth drawing there).
  static bool StderrIsTerminal();

 private:
  struct Slot {
    std::atomic<uint64_t> position{0};
    std::atomic<uint64_t> records{0};
    std::atomic<const char *> phase{nullptr};
  };
  void Run();
  void Draw();
  int Columns() const;

  // Where the line is drawn: a descriptor of its own on what settings_.out was when the work began,
  // so that a library call sending stderr nowhere does not send the line with it (POSIX).
  std::FILE *line_ = nullptr;
  std::vector<uint64_t> sizes_;
  std::unique_ptr<Slot[]> slots_;
  uint64_t total_ = 0;
  Settings settings_;
  bool drawn_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace qadb::host
