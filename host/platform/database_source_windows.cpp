// The Windows DatabaseSource: a file is read in place; standard input ("-") is copied to a
// temporary file that the system deletes when its last handle closes (FILE_FLAG_DELETE_ON_CLOSE),
// however the program ends.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <utility>

#include "host/platform/database_source.h"
#include "host/platform/windows_text.h"

namespace qadb::host {

DatabaseSource::~DatabaseSource() {
  if (copy_ >= 0) _close(copy_);
}

DatabaseSource::DatabaseSource(DatabaseSource &&other) noexcept
    : path_(std::move(other.path_)), copy_(std::exchange(other.copy_, -1)) {}

bool DatabaseSource::Prepare(const std::string &name, Error *error, uint64_t largest) {
  path_ = name;
  if (name != "-") return true;  // the reader names what is wrong with a file
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t path[MAX_PATH + 1] = {};
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"qdb", 0, path) == 0) {
    *error = MakeError(ErrorKind::kWriteFailed,
                       "cannot make a temporary copy: " + WindowsErrorText(GetLastError()));
    return false;
  }
  HANDLE copy =
      CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (copy == INVALID_HANDLE_VALUE) {
    *error = MakeError(ErrorKind::kWriteFailed, "cannot make a temporary copy in " + Narrow(folder) + ": " +
                                                    WindowsErrorText(GetLastError()));
    DeleteFileW(path);
    return false;
  }
  copy_ = _open_osfhandle(reinterpret_cast<intptr_t>(copy), 0);
  path_ = Narrow(path);
  return CopyFrom(0, largest, error);
}

bool DatabaseSource::CopyFrom(int, uint64_t largest, Error *error) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE copy = reinterpret_cast<HANDLE>(_get_osfhandle(copy_));
  char buffer[65536];
  uint64_t copied = 0;
  for (;;) {
    // One byte past the bound is asked for, to tell a source of exactly that size from a larger one.
    DWORD want = static_cast<DWORD>(std::min<uint64_t>(sizeof buffer, largest - copied + 1));
    DWORD n = 0;
    if (!ReadFile(input, buffer, want, &n, nullptr)) {
      DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE) break;  // the writer closed the pipe: the end
      *error = MakeError(ErrorKind::kReadFailed, "cannot read: " + WindowsErrorText(code));
      return false;
    }
    if (n == 0) break;
    if (n > largest - copied) {
      *error = MakeError(ErrorKind::kTooLarge, kTooLarge);
      return false;
    }
    copied += n;
    DWORD written = 0;
    if (!WriteFile(copy, buffer, n, &written, nullptr) || written != n) {
      *error = MakeError(ErrorKind::kWriteFailed,
                         "cannot make a temporary copy: " + WindowsErrorText(GetLastError()));
      return false;
    }
  }
  return true;
}

}  // namespace qadb::host
