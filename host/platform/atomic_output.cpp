#include "host/platform/atomic_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "host/platform/partial_name.h"
#include "host/platform/paths.h"
#include "host/platform/system_error.h"

namespace qadb::host {
namespace {

std::string PartialName(const std::string &target) { return PartialNamePrefix(target, getpid()); }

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
    if (path != nullptr && unlink(path) != 0) rmdir(path);  // a scratch folder is a directory
  }
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Holds back the cleanup signals while a temporary name is made and registered, so no signal can
// end the process between the two and leave the file behind.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signalNumber : kCleanupSignals) sigaddset(&held, signalNumber);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld &) = delete;
  SignalsHeld &operator=(const SignalsHeld &) = delete;

 private:
  sigset_t previous_;
};

// Removes the files directly inside a scratch folder (a writer's own temporary files).
void RemoveFolderFiles(int parent, const char *name) {
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  DIR *folder = fdopendir(fd);
  if (folder == nullptr) {
    close(fd);
    return;
  }
  while (dirent *entry = readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      unlinkat(dirfd(folder), entry->d_name, 0);
  }
  closedir(folder);
}

// Removes the named temporary files of this target that runs killed outright (SIGKILL, a power
// cut) left behind: those whose process is gone.
void RemoveStalePartials(const std::string &target) {
  std::string prefix = PartialPrefix(target);
  DIR *dir = opendir(DirectoryOf(target).c_str());
  if (dir == nullptr) return;
  while (dirent *entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    char *end = nullptr;
    long pid = std::strtol(entry->d_name + prefix.size(), &end, 10);
    if (pid <= 0 || *end != '-') continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    if (unlinkat(dirfd(dir), entry->d_name, 0) != 0 && errno == EISDIR) {
      RemoveFolderFiles(dirfd(dir), entry->d_name);
      unlinkat(dirfd(dir), entry->d_name, AT_REMOVEDIR);
    }
  }
  closedir(dir);
}

// A file system that cannot sync a folder (EINVAL) has nothing more to make durable.
bool SyncDirectory(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return synced;
}

std::string RandomSuffix() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::string suffix;
  for (int i = 0; i < 6; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

}  // namespace

void RemovePartialOutputsOnSignal() {
  for (int signalNumber : kCleanupSignals) std::signal(signalNumber, RemovePartialOutputs);
}

bool PathExists(const std::string &path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string &path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ScratchFolder::Create(const std::string &path, Error *error) {
  {
    SignalsHeld held;
    if (mkdir(path.c_str(), 0700) != 0) {
      *error = SystemFailure(ErrorKind::kWriteFailed, "cannot make a folder for temporary files");
      return false;
    }
    path_ = path;
    signalSlot_ = Remember(path_.c_str());
  }
  return true;
}

ScratchFolder::~ScratchFolder() {
  Forget(signalSlot_);
  if (path_.empty()) return;
  int fd = open(DirectoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  std::string name = BaseName(path_);
  RemoveFolderFiles(fd, name.c_str());
  unlinkat(fd, name.c_str(), AT_REMOVEDIR);
  close(fd);
}

AtomicOutput::~AtomicOutput() {
  Forget(signalSlot_);
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_ && !inPlace_ && !temporary_.empty()) unlink(temporary_.c_str());
}

bool AtomicOutput::Create(const std::string &target, bool overwrite, Error *error, Use use) {
  target_ = target;
  overwrite_ = overwrite;
  use_ = use;
  struct stat info {};
  bool exists = stat(target.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    *error = MakeError(ErrorKind::kIsDirectory, "is a directory", EISDIR);
    return false;
  }
  if (!overwrite && (exists || PathExists(target))) {
    *error = MakeError(ErrorKind::kExists, "already exists", EEXIST);
    return false;
  }
  if (exists && !S_ISREG(info.st_mode)) {
    // A device or a FIFO is written to as it is: replacing it by a file is never what was meant.
    if (use == Use::kPath) {
      *error =
          MakeError(ErrorKind::kWriteFailed,
                    "is not a regular file (a device or a FIFO); this format can only be written to a file");
      return false;
    }
    int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      *error = SystemFailure(ErrorKind::kWriteFailed, "cannot write");
      return false;
    }
    inPlace_ = true;
    return OpenStream(fd, error);
  }
  RemoveStalePartials(target);
  if (use == Use::kStream && CreateUnnamed(error)) return true;
  return !error->failed() && CreateNamed(error);
}

bool AtomicOutput::CreateUnnamed(Error *error) {
  // Commit links the file in through /proc; without it, or without O_TMPFILE, the file is named.
  if (access("/proc/self/fd", X_OK) != 0) return false;
  int fd = open(DirectoryOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      *error = MakeError(ErrorKind::kWriteFailed, "cannot write: no such directory", errno);
    } else if (errno == EACCES || errno == EROFS || errno == ENOSPC || errno == EDQUOT) {
      *error = SystemFailure(ErrorKind::kWriteFailed, "cannot write");
    }
    return false;
  }
  unnamed_ = true;
  return OpenStream(fd, error);
}

bool AtomicOutput::CreateNamed(Error *error) {
  std::string pattern = PartialName(target_) + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd;
  {
    SignalsHeld held;
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
      temporary_ = name.data();
      signalSlot_ = Remember(temporary_.c_str());
    }
  }
  if (fd < 0) {
    *error = errno == ENOENT ? MakeError(ErrorKind::kWriteFailed, "cannot write: no such directory", errno)
                             : SystemFailure(ErrorKind::kWriteFailed, "cannot write");
    return false;
  }
  // mkstemp makes the file private; give it the permissions a new file would have had.
  fchmod(fd, 0666 & ~kCreationMask);
  if (use_ == Use::kPath) {
    close(fd);  // the writer opens the path itself
    return true;
  }
  return OpenStream(fd, error);
}

bool AtomicOutput::OpenStream(int fd, Error *error) {
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    *error = SystemFailure(ErrorKind::kWriteFailed, "cannot write");
    close(fd);
    return false;
  }
  return true;
}

bool AtomicOutput::LinkUnnamed(Error *error) {
  std::string self = "/proc/self/fd/" + std::to_string(fileno(file_));
  if (!overwrite_) {
    // linkat refuses an existing target, so an output made meanwhile by someone else is kept.
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    *error = errno == EEXIST ? MakeError(ErrorKind::kExists, "already exists", EEXIST)
                             : SystemFailure(ErrorKind::kWriteFailed, "cannot move the output into place");
    return false;
  }
  // Replacing: give the file a hidden name first, then rename that over the target.
  for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
    std::string name = PartialName(target_) + RandomSuffix();
    SignalsHeld held;
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary_ = name;
      signalSlot_ = Remember(temporary_.c_str());
    } else if (errno != EEXIST) {
      *error = SystemFailure(ErrorKind::kWriteFailed, "cannot move the output into place");
      return false;
    }
  }
  if (temporary_.empty() || rename(temporary_.c_str(), target_.c_str()) != 0) {
    *error = SystemFailure(ErrorKind::kWriteFailed, "cannot move the output into place");
    return false;
  }
  return true;
}

bool AtomicOutput::Commit(Error *error) {
  if (file_ != nullptr) {
    // fsync makes the data durable before the name points at it; a device or a FIFO cannot sync.
    bool written = std::fflush(file_) == 0 && (inPlace_ || fsync(fileno(file_)) == 0 || errno == EINVAL);
    if (!written) {
      *error = SystemFailure(ErrorKind::kWriteFailed, "write failed");
      return false;
    }
  } else if (!temporary_.empty()) {
    // A writer that wrote the path itself (SQLite, xlsx) closed it; sync what it wrote.
    int fd = open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    bool synced = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!synced) {
      *error = SystemFailure(ErrorKind::kWriteFailed, "write failed");
      return false;
    }
  }
  if (unnamed_ && !LinkUnnamed(error)) return false;
  if (file_ != nullptr) {
    int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) {
      *error = SystemFailure(ErrorKind::kWriteFailed, "write failed");
      return false;
    }
  }
  if (inPlace_) {
    committed_ = true;
    return true;
  }
  if (!unnamed_ && overwrite_) {
    if (rename(temporary_.c_str(), target_.c_str()) != 0) {
      *error = SystemFailure(ErrorKind::kWriteFailed, "cannot move the output into place");
      return false;
    }
  } else if (!unnamed_) {
    // link refuses an existing target, so an output made meanwhile by someone else is kept.
    bool linked = link(temporary_.c_str(), target_.c_str()) == 0;
    if (!linked && (errno == EPERM || errno == ENOTSUP || errno == EXDEV) && !PathExists(target_)) {
      linked = rename(temporary_.c_str(), target_.c_str()) == 0;  // a file system without hard links
      if (linked) temporary_.clear();
    }
    if (!linked) {
      *error = errno == EEXIST ? MakeError(ErrorKind::kExists, "already exists", EEXIST)
                               : SystemFailure(ErrorKind::kWriteFailed, "cannot move the output into place");
      return false;
    }
    if (!temporary_.empty()) unlink(temporary_.c_str());
  }
  Forget(signalSlot_);
  signalSlot_ = -1;
  committed_ = true;
  // The new name is durable once its folder is.
  if (!SyncDirectory(DirectoryOf(target_))) {
    *error = SystemFailure(ErrorKind::kWriteFailed, "cannot make the output durable");
    return false;
  }
  return true;
}

}  // namespace qadb::host
