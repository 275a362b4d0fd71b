/*
 * Converts text between UTF-8 and UTF-16 in two passes: the system call first measures the result,
 * then fills a string of that length. Text coming from the system, whether an error message or a
 * command-line argument, goes through the UTF-16 to UTF-8 direction before it is kept. The
 * argument object owns its strings and hands out pointers into them, so those pointers live no
 * longer than the object.
 */
#include "host/platform/windows_text.h"

#include <shellapi.h>

namespace qadb::host {

std::wstring Widen(std::string_view utf8) {
  // The system call treats a length of zero as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  int size = static_cast<int>(utf8.size());
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  int size = static_cast<int>(wide.size());
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string WindowsErrorText(DWORD code) {
  struct Known {
    DWORD code;
    const char *text;
  };
  // The glibc strerror texts of the errno values these codes stand for.
  static constexpr Known kKnown[] = {
      {ERROR_FILE_NOT_FOUND, "No such file or directory"},
      {ERROR_PATH_NOT_FOUND, "No such file or directory"},
      {ERROR_INVALID_NAME, "No such file or directory"},
      {ERROR_ACCESS_DENIED, "Permission denied"},
      {ERROR_SHARING_VIOLATION, "Permission denied"},
      {ERROR_LOCK_VIOLATION, "Permission denied"},
      {ERROR_WRITE_PROTECT, "Read-only file system"},
      {ERROR_DISK_FULL, "No space left on device"},
      {ERROR_HANDLE_DISK_FULL, "No space left on device"},
      {ERROR_FILE_EXISTS, "File exists"},
      {ERROR_ALREADY_EXISTS, "File exists"},
      {ERROR_DIRECTORY, "Not a directory"},
      {ERROR_NOT_SAME_DEVICE, "Invalid cross-device link"},
      {ERROR_FILENAME_EXCED_RANGE, "File name too long"},
      {ERROR_NOT_ENOUGH_MEMORY, "Cannot allocate memory"},
      {ERROR_OUTOFMEMORY, "Cannot allocate memory"},
      {ERROR_CRC, "Input/output error"},
      {ERROR_READ_FAULT, "Input/output error"},
      {ERROR_WRITE_FAULT, "Input/output error"},
      {ERROR_GEN_FAILURE, "Input/output error"},
  };
  for (const Known &known : kKnown) {
    if (known.code == code) return known.text;
  }
  wchar_t *text = nullptr;
  // With ALLOCATE_BUFFER the call stores a pointer to memory of its own, so it is given the
  // address of text, cast to the declared type; LocalFree releases it. IGNORE_INSERTS leaves marks
  // such as %1 alone, as there are no arguments to fill them.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
  std::string message = length > 0 ? Narrow(std::wstring_view(text, length)) : std::string();
  if (text != nullptr) LocalFree(text);
  // System messages usually end in a full stop and CR LF, which would break up a line that quotes
  // them.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "system error " + std::to_string(code) : message;
}

Utf8Arguments::Utf8Arguments() {
  int count = 0;
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 0; wide != nullptr && i < count; ++i) arguments_.push_back(Narrow(wide[i]));
  if (wide != nullptr) LocalFree(wide);
  // Pointers are taken only once arguments_ is complete: a growing vector moves its strings, and a
  // short string keeps its bytes inside itself. When the command line cannot be split, only the
  // null is stored and argc() is 0.
  for (std::string &argument : arguments_) pointers_.push_back(argument.data());
  pointers_.push_back(nullptr);
}

}  // namespace qadb::host
