#include "host/output/progress.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>

namespace qadb::host {
namespace {

// Work shorter than this shows no bar at all.
constexpr auto kQuietStart = std::chrono::milliseconds(700);
constexpr auto kRefresh = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

}  // namespace

#ifdef _WIN32
// A console, not a file or a pipe (nor the NUL device, which the C library calls a terminal).
bool Progress::StderrIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
// Blanks the line: not every Windows console takes the escape sequence that erases it.
constexpr char kEraseLine[] = "\r                                                                        \r";
#else
bool Progress::StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }
constexpr char kEraseLine[] = "\r\033[K";
#endif

Progress::Progress(bool enabled, std::vector<uint64_t> fileSizes)
    : sizes_(std::move(fileSizes)), slots_(new Slot[sizes_.size()]) {
  for (uint64_t size : sizes_) total_ += size;
  if (enabled && total_ > 0) thread_ = std::thread(&Progress::Run, this);
}

Progress::~Progress() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  if (drawn_) std::fputs(kEraseLine, stderr);
}

void Progress::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (wake_.wait_for(lock, kQuietStart, [this] { return stop_; })) return;
  while (!stop_) {
    Draw();
    wake_.wait_for(lock, kRefresh, [this] { return stop_; });
  }
}

void Progress::Draw() {
  uint64_t done = 0;
  uint64_t records = 0;
  for (size_t i = 0; i < sizes_.size(); ++i) {
    uint64_t position = slots_[i].position.load(std::memory_order_relaxed);
    done += position < sizes_[i] ? position : sizes_[i];
    records += slots_[i].records.load(std::memory_order_relaxed);
  }
  int percent = static_cast<int>(done * 100 / total_);
  int filled = percent * kBarWidth / 100;
  char bar[kBarWidth + 1];
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kBarWidth] = '\0';
  std::fprintf(stderr, "\r[%s] %3d%%  %llu records", bar, percent, static_cast<unsigned long long>(records));
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace qadb::host
