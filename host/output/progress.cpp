#include "host/output/progress.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "host/platform/stderr_lock.h"

namespace qadb::host {
namespace {

constexpr auto kRefresh = std::chrono::milliseconds(100);
constexpr int kNarrowestBar = 10;
constexpr int kDefaultColumns = 80;

#ifdef _WIN32
// Ctrl-C ends the process at once (see atomic_output_windows.cpp): there is no line to clear first.
void InstallSignalHandlers() {}
void RestoreSignalHandlers() {}
// Not every Windows console takes the escape sequence that erases to the end of the line: the
// line is padded with spaces to the console's width instead.
constexpr bool kPadLine = true;
#else
constexpr bool kPadLine = false;

// The descriptor a progress line is on, for the signal handler to clear it; -1 when none is.
std::atomic<int> lineOnScreen{-1};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[std::size(kSignals)];

// Clears the line, then lets the handler that was there before (removing partial outputs, or
// the default) deal with the signal.
extern "C" void ClearLineOnSignal(int signalNumber) {
  int fd = lineOnScreen.exchange(-1);
  if (fd >= 0) {
    static const char kClear[] = "\r\033[K";
    ssize_t ignored = write(fd, kClear, sizeof kClear - 1);
    (void)ignored;
  }
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] != signalNumber) continue;
    struct sigaction &previous = previousActions[i];
    sigaction(signalNumber, &previous, nullptr);
    if (previous.sa_handler == SIG_IGN) return;
    raise(signalNumber);
  }
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = ClearLineOnSignal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previousActions[i]);
}

void RestoreSignalHandlers() {
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previousActions[i], nullptr);
}
#endif

std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::string ProgressLine(int columns, int percent, uint64_t records, const std::string &phase) {
  int room = std::max(columns - 1, 0);
  std::string percentText = std::to_string(percent) + "%";
  percentText.insert(0, 4 - std::min<size_t>(percentText.size(), 4), ' ');
  std::string recordsText = "  " + Grouped(records) + (records == 1 ? " record" : " records");
  std::string phaseText = phase.empty() ? "" : "  " + phase;
  // The bar gives way first, then the record count; the phase and the percentage stay.
  auto barRoom = [&] {
    return room - 3 - static_cast<int>(percentText.size() + recordsText.size() + phaseText.size());
  };
  if (barRoom() < kNarrowestBar) recordsText.clear();
  int bar = barRoom();  // as wide as the terminal lets it be
  std::string line;
  if (bar >= kNarrowestBar) {
    int filled = percent * bar / 100;
    line = "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(bar - filled), '.') + "] ";
  }
  line += percentText + recordsText + phaseText;
  if (static_cast<int>(line.size()) > room) line.resize(static_cast<size_t>(room));
  return line;
}

#ifdef _WIN32
// A console, not a file or a pipe (nor the NUL device, which the C library calls a terminal).
bool Progress::StderrIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
#else
bool Progress::StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }
#endif

Progress::Progress(bool enabled, std::vector<uint64_t> fileSizes, const Settings &settings)
    : sizes_(std::move(fileSizes)), slots_(new Slot[sizes_.size()]), settings_(settings) {
  for (uint64_t size : sizes_) total_ += size;
  if (enabled && total_ > 0) {
    line_ = settings_.out;
#ifndef _WIN32
    int own = dup(fileno(settings_.out));
    std::FILE *opened = own >= 0 ? fdopen(own, "w") : nullptr;
    if (opened != nullptr) {
      line_ = opened;
    } else if (own >= 0) {
      close(own);
    }
#endif
    InstallSignalHandlers();
    thread_ = std::thread(&Progress::Run, this);
  }
}

Progress::~Progress() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
#ifndef _WIN32
  lineOnScreen.store(-1);
#endif
  RestoreSignalHandlers();
  if (drawn_) {
    std::lock_guard<std::mutex> out(StderrLock());
    if (kPadLine) {
      std::fprintf(line_, "\r%*s\r", std::max(Columns() - 1, 0), "");
    } else {
      std::fputs("\r\033[K", line_);
    }
    std::fflush(line_);
  }
  if (line_ != settings_.out) std::fclose(line_);
}

void Progress::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (wake_.wait_for(lock, settings_.quietStart, [this] { return stop_; })) return;
  while (!stop_) {
    Draw();
    wake_.wait_for(lock, kRefresh, [this] { return stop_; });
  }
}

int Progress::Columns() const {
  if (settings_.columns > 0) return settings_.columns;
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO console{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &console) && console.dwSize.X > 0) {
    return console.srWindow.Right - console.srWindow.Left + 1;
  }
#else
  struct winsize size {};
  if (ioctl(fileno(line_ != nullptr ? line_ : settings_.out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    return size.ws_col;
#endif
  const char *columns = std::getenv("COLUMNS");
  int fromEnvironment = columns != nullptr ? std::atoi(columns) : 0;
  return fromEnvironment > 0 ? fromEnvironment : kDefaultColumns;
}

void Progress::Draw() {
  uint64_t done = 0;
  uint64_t records = 0;
  const char *phase = nullptr;
  for (size_t i = 0; i < sizes_.size(); ++i) {
    uint64_t position = slots_[i].position.load(std::memory_order_relaxed);
    done += position < sizes_[i] ? position : sizes_[i];
    records += slots_[i].records.load(std::memory_order_relaxed);
    if (phase == nullptr) phase = slots_[i].phase.load(std::memory_order_relaxed);
  }
  int percent = static_cast<int>(done * 100 / total_);
  int columns = Columns();
  std::string line = ProgressLine(columns, percent, records, phase != nullptr ? phase : "");
  // Skipped while a message is being written (the next refresh draws it), not while a library
  // call has stderr sent nowhere: the line has its own descriptor, and no message comes meanwhile.
  std::unique_lock<std::mutex> out(StderrLock(), std::try_to_lock);
  if (!out.owns_lock() && (line_ == settings_.out || !StderrSentNowhere().load())) return;
#ifndef _WIN32
  // Marked before it is written: a signal that comes as the first line appears still clears it.
  lineOnScreen.store(fileno(line_));
#endif
  if (kPadLine) {
    line.resize(static_cast<size_t>(std::max(columns - 1, static_cast<int>(line.size()))), ' ');
    std::fprintf(line_, "\r%s", line.c_str());
  } else {
    std::fprintf(line_, "\r%s\033[K", line.c_str());
  }
  std::fflush(line_);
  drawn_ = true;
}

}  // namespace qadb::host
