// The Windows AtomicOutput: the temporary file made with CreateFileW beside the target, flushed
// to the disk with FlushFileBuffers and moved into place with MoveFileExW. Its complaints are the
// POSIX one's words for the same faults.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "host/platform/atomic_output.h"
#include "host/platform/partial_name.h"
#include "host/platform/paths.h"
#include "host/platform/windows_text.h"

namespace qadb::host {
namespace {

bool IsDirectoryPath(const std::string &path);

// The words the POSIX build uses: a folder that is not there, a folder that is a file.
Error CannotWrite(DWORD code, const std::string &directory) {
  if (code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND) {
    bool isFile = GetFileAttributesW(Widen(directory).c_str()) != INVALID_FILE_ATTRIBUTES &&
                  !IsDirectoryPath(directory);
    return MakeError(ErrorKind::kWriteFailed,
                     isFile ? "cannot write: Not a directory" : "cannot write: no such directory");
  }
  return MakeError(ErrorKind::kWriteFailed, "cannot write: " + WindowsErrorText(code));
}

// The temporary files the console control handler must remove, as wide paths: plain pointers in
// atomics, since the handler runs on its own thread while the work goes on.
constexpr int kSignalSlots = 256;
std::atomic<const wchar_t *> partialOutputs[kSignalSlots];

int Remember(const wchar_t *path) {
  for (int i = 0; i < kSignalSlots; ++i) {
    const wchar_t *expected = nullptr;
    if (partialOutputs[i].compare_exchange_strong(expected, path)) return i;
  }
  return -1;  // more outputs at once than slots: this one is removed on failure, not on Ctrl-C
}

void Forget(int slot) {
  if (slot >= 0) partialOutputs[slot].store(nullptr);
}

std::atomic<void (*)()> beforeEndingOnCtrlC{nullptr};

BOOL WINAPI RemovePartialOutputs(DWORD) {
  // The files are open with FILE_SHARE_DELETE: each goes when the process ends and closes it.
  for (auto &slot : partialOutputs) {
    const wchar_t *path = slot.exchange(nullptr);
    if (path != nullptr) DeleteFileW(path);
  }
  if (void (*beforeEnding)() = beforeEndingOnCtrlC.load()) beforeEnding();
  // Ended at once, as Ctrl-C ends a console program, but without the C library's exit work: the
  // other thread may be inside a write, holding the locks that work would wait for.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

// The temporary file's name, as the POSIX build makes it, with a part that differs from attempt
// to attempt.
std::string PartialName(const std::string &target, unsigned attempt) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%06lx",
                static_cast<unsigned long>((GetTickCount() * 2654435761u + attempt * 40503u) & 0xFFFFFFu));
  return PartialNamePrefix(target, GetCurrentProcessId()) + suffix;
}

// Removes the temporary files of this target that runs ended outright (the Task Manager, a power
// cut) left behind: those whose process is gone.
void RemoveStalePartials(const std::string &target) {
  std::string folder = JoinPath(DirectoryOf(target), "");
  std::string prefix = PartialPrefix(target);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Widen(folder + prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = Narrow(found.cFileName);
    char *end = nullptr;
    unsigned long pid = std::strtoul(name.c_str() + prefix.size(), &end, 10);
    if (pid == 0 || *end != '-') continue;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process != nullptr) {
      CloseHandle(process);                                  // still running
    } else if (GetLastError() == ERROR_INVALID_PARAMETER) {  // no such process
      DeleteFileW(Widen(folder + name).c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

bool IsDirectoryPath(const std::string &path) {
  DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

void RemovePartialOutputsOnSignal() { SetConsoleCtrlHandler(RemovePartialOutputs, TRUE); }

void SetBeforeEndingOnCtrlC(void (*beforeEnding)()) { beforeEndingOnCtrlC.store(beforeEnding); }

bool PathExists(const std::string &path) {
  return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::string &path) { return IsDirectoryPath(path); }

AtomicOutput::~AtomicOutput() {
  Forget(signalSlot_);
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_ && !inPlace_ && !temporary_.empty()) DeleteFileW(temporaryWide_.c_str());
}

bool AtomicOutput::Create(const std::string &target, bool overwrite, Error *error, Use use) {
  target_ = target;
  overwrite_ = overwrite;
  use_ = use;
  if (IsDirectory(target)) {
    *error = MakeError(ErrorKind::kIsDirectory, "is a directory", EISDIR);
    return false;
  }
  if (!overwrite && PathExists(target)) {
    *error = MakeError(ErrorKind::kExists, "already exists", EEXIST);
    return false;
  }
  if (overwrite) {
    bool device = false;
    if (!OpenDevice(target, &device, error)) return false;
    if (device) return true;
  }
  RemoveStalePartials(target);
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
    temporary_ = PartialName(target, attempt);
    temporaryWide_ = Widen(temporary_);
    handle = CreateFileW(temporaryWide_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD code = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (handle == INVALID_HANDLE_VALUE && (code != ERROR_FILE_EXISTS || attempt > 100)) {
      temporary_.clear();
      *error = CannotWrite(code, DirectoryOf(target));
      return false;
    }
  }
  signalSlot_ = Remember(temporaryWide_.c_str());
  if (use == Use::kPath) {
    CloseHandle(handle);  // the writer opens the path itself
    return true;
  }
  return OpenStream(handle, error);
}

bool AtomicOutput::OpenStream(HANDLE handle, Error *error) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  file_ = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (file_ == nullptr) {
    if (fd < 0)
      CloseHandle(handle);
    else
      _close(fd);
    *error = MakeError(ErrorKind::kWriteFailed, "cannot write: " + WindowsErrorText(ERROR_NOT_ENOUGH_MEMORY));
    return false;
  }
  return true;
}

// A device (NUL, CON, a serial port) or a pipe is written to as it is, as on Linux: replacing it by
// a file is never what was meant. *device says whether target is one (and then file_ is open to
// it); false with *error when it is one that cannot be written.
bool AtomicOutput::OpenDevice(const std::string &target, bool *device, Error *error) {
  HANDLE handle = CreateFileW(Widen(target).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  *device = handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_DISK;
  if (!*device) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return true;
  }
  if (use_ == Use::kPath) {
    CloseHandle(handle);
    *error =
        MakeError(ErrorKind::kWriteFailed,
                  "is not a regular file (a device or a FIFO); this format can only be written to a file");
    return false;
  }
  inPlace_ = true;
  return OpenStream(handle, error);
}

bool AtomicOutput::Commit(Error *error) {
  if (file_ != nullptr) {
    // Everything on the disk before the name points at it: a crash leaves the old target or the
    // new one, never a short one.
    bool flushed = std::fflush(file_) == 0;
    DWORD code = flushed ? 0 : GetLastError();  // the WriteFile under the C library's write
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)));
    if (flushed && !inPlace_ && !FlushFileBuffers(handle)) {
      code = GetLastError();
      flushed = false;
    }
    int closed = std::fclose(file_);
    file_ = nullptr;
    if (!flushed || closed != 0) {
      *error = MakeError(ErrorKind::kWriteFailed,
                         "write failed: " + WindowsErrorText(code != 0 ? code : ERROR_WRITE_FAULT));
      return false;
    }
  }
  if (inPlace_) {
    committed_ = true;
    return true;
  }
  std::wstring target = Widen(target_);
  DWORD flags = MOVEFILE_WRITE_THROUGH | (overwrite_ ? MOVEFILE_REPLACE_EXISTING : 0);
  // Without overwrite MoveFileExW refuses an existing target, so an output made meanwhile by
  // someone else is kept.
  if (!MoveFileExW(temporaryWide_.c_str(), target.c_str(), flags)) {
    DWORD code = GetLastError();
    *error = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS
                 ? MakeError(ErrorKind::kExists, "already exists", EEXIST)
                 : MakeError(ErrorKind::kWriteFailed,
                             "cannot move the output into place: " + WindowsErrorText(code));
    return false;
  }
  Forget(signalSlot_);
  signalSlot_ = -1;
  committed_ = true;
  return true;
}

}  // namespace qadb::host
