// A file opened by its UTF-8 name for reading at positions, as the file I/O object and the
// chain walk read a database. read_only_file.cpp is the POSIX one (pread);
// read_only_file_windows.cpp the Windows one (a handle from CreateFileW, ReadFile at an offset).
// The complaints are the same words on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/table/error.h"

namespace qadb::host {

class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile &) = delete;
  ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

  // Opens path and learns its size; on failure false, with *error: not found ("no such file"),
  // not readable ("not readable (permission denied)"), a directory ("is a directory, not a
  // database"), or a read failure in the system's words.
  bool Open(const std::string &path, Error *error);
#ifndef _WIN32
  // Takes a descriptor the caller hands over (it is closed with this object).
  bool Adopt(int fd, Error *error);
#endif
  // Reads one byte to learn that the file really is readable (a directory on some systems, a
  // file on a failing disk).
  bool Probe(Error *error);
  uint64_t size() const { return size_; }
  // Up to count bytes at pos, reading on after a short read; the number read. Fewer than asked
  // sets *code: the system's error, or 0 where the file ended.
  size_t ReadAt(uint64_t pos, void *dst, size_t count, int *code);
  // The system's words for a code ReadAt set.
  static std::string ErrorText(int code);

 private:
#ifdef _WIN32
  void *handle_ = nullptr;  // a HANDLE; null when not open
#else
  int fd_ = -1;
#endif
  uint64_t size_ = 0;
};

}  // namespace qadb::host
