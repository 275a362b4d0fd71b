// Runs many commands in one Wine start: each line of the list (UTF-8) is one run of a program,
//   STDIN_FILE <TAB> STDOUT_FILE <TAB> STDERR_FILE <TAB> PROGRAM <TAB> ARGUMENT <TAB> ...
// with its input read from the first file (none for "-") and its output and its complaints sent
// to the other two. Writes the exit status of every run,
// one a line in the order of the list, to STATUS_FILE.
//
// usage: run_batch LIST STATUS_FILE
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/platform/windows_text.h"

namespace {

using qadb::host::Widen;

std::vector<std::string> SplitTabs(const std::string &line) {
  std::vector<std::string> parts;
  std::istringstream in(line);
  for (std::string part; std::getline(in, part, '\t');) parts.push_back(part);
  return parts;
}

// One argument as CommandLineToArgvW reads it back: quoted, with backslashes before a quote
// doubled.
std::wstring Quote(const std::wstring &argument) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

HANDLE OpenForInput(const std::string &path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path == "-" ? L"NUL" : Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE OpenForOutput(const std::string &path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

DWORD Run(const std::vector<std::string> &parts) {
  HANDLE in = OpenForInput(parts[0]);
  HANDLE out = OpenForOutput(parts[1]);
  HANDLE err = OpenForOutput(parts[2]);
  std::wstring commandLine;
  for (size_t i = 3; i < parts.size(); ++i) commandLine += (i > 3 ? L" " : L"") + Quote(Widen(parts[i]));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  DWORD status = 255;
  if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
      CreateProcessW(Widen(parts[3]).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  } else {
    std::fprintf(stderr, "run_batch: cannot start %s (error %lu)\n", parts[3].c_str(), GetLastError());
  }
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
  return status;
}

}  // namespace

int main() {
  qadb::host::Utf8Arguments arguments;
  if (arguments.argc() != 3) {
    std::fprintf(stderr, "usage: run_batch LIST STATUS_FILE\n");
    return 2;
  }
  std::ifstream list(Widen(arguments.argv()[1]).c_str());
  std::ofstream statuses(Widen(arguments.argv()[2]).c_str(), std::ios::binary);
  if (!list || !statuses) {
    std::fprintf(stderr, "run_batch: cannot open the list or the status file\n");
    return 2;
  }
  for (std::string line; std::getline(list, line);) {
    if (line.empty()) continue;
    std::vector<std::string> parts = SplitTabs(line);
    if (parts.size() < 4) {
      std::fprintf(stderr, "run_batch: a line with fewer than four parts: %s\n", line.c_str());
      return 2;
    }
    statuses << Run(parts) << '\n';
  }
  return statuses.flush() ? 0 : 1;
}
