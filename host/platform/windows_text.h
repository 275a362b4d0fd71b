// Text between qadb, which keeps paths and messages in UTF-8, and the Windows system calls, which
// take UTF-16: paths widened for CreateFileW and friends, the command line narrowed, and the
// system's error codes in the words the Linux build prints for the same fault. Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace qadb::host {

// UTF-8 to UTF-16 (a path for the wide-character calls). Bytes that are not UTF-8 become U+FFFD.
std::wstring Widen(std::string_view utf8);
// UTF-16 to UTF-8.
std::string Narrow(std::wstring_view wide);

// What the C library on Linux says for the same fault ("Permission denied", "No space left on
// device", ...), so that both builds print the same message; the system's own words otherwise.
std::string WindowsErrorText(DWORD code);

// The process's command line as UTF-8 arguments (main's argv is in the ANSI code page, which
// cannot hold every file name).
class Utf8Arguments {
 public:
  Utf8Arguments();
  int argc() const { return static_cast<int>(pointers_.size()) - 1; }
  char **argv() { return pointers_.data(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<char *> pointers_;  // into arguments_, then a null
};

}  // namespace qadb::host
