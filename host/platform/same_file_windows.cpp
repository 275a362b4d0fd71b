/*
 * Opens each path just long enough to read its volume serial number and file index; two names are
 * the same file when these agree. Standard output is asked through the handle the process already
 * has, which stays open. A pipe or a console never matches, nor does a directory.
 */
#include <windows.h>

#include "host/platform/same_file.h"
#include "host/platform/windows_text.h"

namespace qadb::host {
namespace {

// The volume and index of what handle names; false for anything but a disk file.
bool Identify(HANDLE handle, BY_HANDLE_FILE_INFORMATION *info) {
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(handle, info) != 0;
}

bool IdentifyPath(const std::string &path, BY_HANDLE_FILE_INFORMATION *info) {
  // Access 0 asks for no right to the contents, only enough to query the file;
  // FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory at all.
  HANDLE handle = CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  bool ok = Identify(handle, info);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return ok;
}

}  // namespace

bool IsSameFile(const std::string &input, const std::string &output) {
  BY_HANDLE_FILE_INFORMATION in{}, out{};
  if (!IdentifyPath(input, &in)) return false;
  bool found = output.empty() ? Identify(GetStdHandle(STD_OUTPUT_HANDLE), &out) : IdentifyPath(output, &out);
  return found && in.dwVolumeSerialNumber == out.dwVolumeSerialNumber &&
         in.nFileIndexHigh == out.nFileIndexHigh && in.nFileIndexLow == out.nFileIndexLow &&
         (out.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace qadb::host
