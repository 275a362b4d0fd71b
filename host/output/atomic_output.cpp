#include "host/output/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qadb::host {
namespace {

std::string SystemError(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

std::string DirectoryOf(const std::string &path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's file creation mask, read once before any thread starts (reading it means setting it).
const mode_t kCreationMask = [] {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}();

// The temporary files a signal handler must remove: plain pointers in atomics, since the handler
// may take nothing else (unlink is safe there).
constexpr int kSignalSlots = 256;
std::atomic<const char *> partialOutputs[kSignalSlots];

int Remember(const char *path) {
  for (int i = 0; i < kSignalSlots; ++i) {
    const char *expected = nullptr;
    if (partialOutputs[i].compare_exchange_strong(expected, path)) return i;
  }
  return -1;  // more outputs at once than slots: this one is removed on failure, not on a signal
}

void Forget(int slot) {
  if (slot >= 0) partialOutputs[slot].store(nullptr);
}

extern "C" void RemovePartialOutputs(int signalNumber) {
  for (auto &slot : partialOutputs) {
    const char *path = slot.exchange(nullptr);
    if (path != nullptr) unlink(path);
  }
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

}  // namespace

void RemovePartialOutputsOnSignal() {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) std::signal(signalNumber, RemovePartialOutputs);
}

bool PathExists(const std::string &path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string &path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

AtomicOutput::~AtomicOutput() {
  Forget(signalSlot_);
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
}

bool AtomicOutput::Create(const std::string &target, bool overwrite, std::string *error) {
  target_ = target;
  overwrite_ = overwrite;
  if (!TargetAllowed(target, overwrite, error)) return false;
  std::string pattern = DirectoryOf(target) + "/." + BaseName(target) + ".partial-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = errno == ENOENT ? "cannot write: no such directory" : SystemError("cannot write");
    return false;
  }
  temporary_ = name.data();
  signalSlot_ = Remember(temporary_.c_str());
  // mkstemp makes the file private; give it the permissions a new file would have had.
  fchmod(fd, 0666 & ~kCreationMask);
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    close(fd);
    *error = SystemError("cannot write");
    return false;
  }
  return true;
}

bool AtomicOutput::Commit(std::string *error) {
  if (file_ != nullptr) {
    int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) {
      *error = SystemError("write failed");
      return false;
    }
  }
  if (overwrite_) {
    if (rename(temporary_.c_str(), target_.c_str()) != 0) {
      *error = SystemError("cannot move the output into place");
      return false;
    }
  } else {
    // link refuses an existing target, so an output made meanwhile by someone else is kept.
    bool linked = link(temporary_.c_str(), target_.c_str()) == 0;
    if (!linked && (errno == EPERM || errno == ENOTSUP || errno == EXDEV) && !PathExists(target_)) {
      linked = rename(temporary_.c_str(), target_.c_str()) == 0;  // a file system without hard links
      if (linked) temporary_.clear();
    }
    if (!linked) {
      *error = errno == EEXIST ? kTargetExists : SystemError("cannot move the output into place");
      return false;
    }
    if (!temporary_.empty()) unlink(temporary_.c_str());
  }
  Forget(signalSlot_);
  signalSlot_ = -1;
  committed_ = true;
  return true;
}

}  // namespace qadb::host
