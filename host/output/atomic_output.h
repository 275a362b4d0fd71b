// An output file that appears only when complete: everything is written to a temporary file
// beside the target, which Commit renames into place. Until then the target is untouched, and a
// failed or abandoned output leaves nothing behind. atomic_output.cpp is the POSIX one,
// atomic_output_windows.cpp the Windows one (MoveFileExW after FlushFileBuffers).
#pragma once

#include <cstdio>
#include <string>

namespace qadb::host {

class AtomicOutput {
 public:
  AtomicOutput() = default;
  ~AtomicOutput();  // removes the temporary file unless committed
  AtomicOutput(const AtomicOutput &) = delete;
  AtomicOutput &operator=(const AtomicOutput &) = delete;

  // Creates the temporary file. Without overwrite an existing target is refused.
  bool Create(const std::string &target, bool overwrite, std::string *error);
  const std::string &temporaryPath() const { return temporary_; }
  // The temporary file opened for writing (text outputs); null after Commit.
  std::FILE *file() { return file_; }
  // Closes the file and moves it to the target.
  bool Commit(std::string *error);

 private:
  std::string target_;
  std::string temporary_;
#ifdef _WIN32
  std::wstring temporaryWide_;  // what the system calls and the Ctrl-C handler take
#endif
  std::FILE *file_ = nullptr;
  bool overwrite_ = false;
  bool committed_ = false;
  int signalSlot_ = -1;  // where the signal handler finds temporary_
};

// Installs handlers for SIGINT, SIGTERM and SIGHUP (on Windows a console control handler for
// Ctrl-C, Ctrl-Break and the console's closing) that remove every temporary file still open
// before the process ends as the signal says, so an interrupted run leaves nothing behind either.
void RemovePartialOutputsOnSignal();

// Whether target may be written: not a directory, and absent unless overwrite; false with *error
// the words both builds use when it may not.
bool TargetAllowed(const std::string &target, bool overwrite, std::string *error);
inline constexpr char kTargetExists[] = "already exists (use --force to replace it)";

// True when path names an existing file or directory.
bool PathExists(const std::string &path);
bool IsDirectory(const std::string &path);

}  // namespace qadb::host
