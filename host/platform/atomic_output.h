// An output file that appears only when complete: everything is written to a temporary file
// beside the target, which Commit makes durable and moves into place. Until then the target is
// untouched, and a failed or abandoned output leaves nothing behind.
//
// Where the system allows it, the temporary file has no name at all (O_TMPFILE) until Commit links
// it in, so even a killed run leaves nothing. A named one (a writer that needs a path, or a file
// system without unnamed files) is hidden, carries the process id, and is removed by a later run
// once that process is gone.
//
// atomic_output.cpp is the POSIX one, atomic_output_windows.cpp the Windows one (always a named
// temporary file, FlushFileBuffers, then MoveFileExW).
#pragma once

#include <cstdio>
#include <string>

#include "host/table/error.h"

namespace qadb::host {

class AtomicOutput {
 public:
  // What the writer needs: a stream to write to, or a path it opens itself.
  enum class Use { kStream, kPath };

  AtomicOutput() = default;
  ~AtomicOutput();  // removes the temporary file unless committed
  AtomicOutput(const AtomicOutput &) = delete;
  AtomicOutput &operator=(const AtomicOutput &) = delete;

  // Creates the temporary file. Without overwrite an existing target is refused (kExists). With overwrite,
  // an existing target that is not a regular file (a device, a FIFO) is written straight to, as
  // a stream; a writer that needs a path cannot write to one.
  bool Create(const std::string &target, bool overwrite, Error *error, Use use = Use::kStream);
  // The path a Use::kPath writer writes to.
  const std::string &temporaryPath() const { return temporary_; }
  // The stream opened for writing (Use::kStream); null after Commit.
  std::FILE *file() { return file_; }
  // Writes the file out (fsync), moves it to the target and makes that durable (fsync of the
  // folder); *error says why on failure.
  bool Commit(Error *error);

 private:
#ifdef _WIN32
  bool OpenDevice(const std::string &target, bool *device, Error *error);
  bool OpenStream(void *handle, Error *error);
#else
  bool CreateUnnamed(Error *error);
  bool CreateNamed(Error *error);
  bool OpenStream(int fd, Error *error);
  bool LinkUnnamed(Error *error);
#endif

  std::string target_;
  std::string temporary_;
#ifdef _WIN32
  std::wstring temporaryWide_;  // what the system calls and the Ctrl-C handler take
#endif
  std::FILE *file_ = nullptr;
  bool overwrite_ = false;
  Use use_ = Use::kStream;
  bool unnamed_ = false;  // an O_TMPFILE file, linked in by Commit
  bool inPlace_ = false;  // writing straight to a device or FIFO
  bool committed_ = false;
  int signalSlot_ = -1;  // where the signal handler finds temporary_
};

#ifndef _WIN32
// A folder for a writer's own temporary files (libxlsxwriter's), made beside the output's hidden
// temporary file and named after it, so that it is as hidden and marked as that file: removed
// with its files when done, by the signal handler when empty, and by a later run once the
// process that made it is gone.
class ScratchFolder {
 public:
  ScratchFolder() = default;
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;

  bool Create(const std::string &path, Error *error);
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  int signalSlot_ = -1;
};
#endif

// Installs handlers for SIGINT, SIGTERM and SIGHUP (on Windows a console control handler for
// Ctrl-C, Ctrl-Break and the console's closing) that remove every temporary file still open
// before the process ends as the signal says, so an interrupted run leaves nothing behind either.
void RemovePartialOutputsOnSignal();
#ifdef _WIN32
// What the console control handler does before it ends the process, which skips the C library's
// exit work (its atexit functions): the console's code page given back.
void SetBeforeEndingOnCtrlC(void (*beforeEnding)());
#endif

// True when path names an existing file or directory.
bool PathExists(const std::string &path);
bool IsDirectory(const std::string &path);

}  // namespace qadb::host
