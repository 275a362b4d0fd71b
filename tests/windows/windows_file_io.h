// The HostIo a Windows host reads a database through: a file handle from CreateFile, with 64-bit
// positioning (IoGetInfo item 24 answered with 0). Its routines are cdecl, as the filter calls them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "qafilter.h"

namespace qadb::windows {

class WindowsFileIo {
 public:
  WindowsFileIo() = default;
  ~WindowsFileIo();
  WindowsFileIo(const WindowsFileIo &) = delete;
  WindowsFileIo &operator=(const WindowsFileIo &) = delete;

  // Opens path for reading; on failure false, with the system's error code in *error.
  bool Open(const std::string &path, std::string *error);
  HostIo *io() { return &host_.io; }

 private:
  // The nine members the filter calls through come first; the owner follows them.
  struct Host {
    HostIo io;
    WindowsFileIo *owner;
  };
  static WindowsFileIo *From(HostIo *io);
  static int32_t QAFILTER_CDECL Read(HostIo *io, void *dst, uint32_t count, uint32_t *got);
  static int32_t QAFILTER_CDECL Seek(HostIo *io, uint32_t origin, uint32_t pos);
  static int32_t QAFILTER_CDECL Tell(HostIo *io, uint32_t *pos);
  static int32_t QAFILTER_CDECL GetInfo(HostIo *io, uint32_t item, void *value);
  static int32_t QAFILTER_CDECL Seek64(HostIo *io, uint32_t origin, uint32_t low, uint32_t high);
  static int32_t QAFILTER_CDECL Tell64(HostIo *io, uint64_t *pos);
  bool MoveTo(uint64_t position);

  HANDLE file_ = INVALID_HANDLE_VALUE;
  Host host_{};
};

}  // namespace qadb::windows
