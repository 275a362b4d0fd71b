// Ctrl-C while qadb.exe runs must give the console back the code page it had: qadb switches the
// console to UTF-8, and its Ctrl-C handler ends the process without the C library's exit work.
// Run on a console (under Wine: on a terminal), this sets the console to code page 850, starts
// the command on the same console, sends Ctrl-C once the file PARTIAL_PATTERN names appears (the
// command has begun its output), and writes what it saw to RESULT_FILE:
//   "exit C000013A code page 850" when all is well.
//
// usage: ctrl_c_code_page RESULT_FILE PARTIAL_PATTERN COMMAND_LINE
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr UINT kConsoleCodePage = 850;

// This program stays to look at the console after the command has gone.
BOOL WINAPI KeepRunning(DWORD) { return TRUE; }

bool Appeared(const wchar_t *pattern) {
  for (int tries = 0; tries < 300; ++tries) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search != INVALID_HANDLE_VALUE) {
      FindClose(search);
      return true;
    }
    Sleep(100);
  }
  return false;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  if (argc != 4) return 2;
  FILE *result = _wfopen(argv[1], L"w");
  if (result == nullptr) return 2;
  if (!SetConsoleOutputCP(kConsoleCodePage)) {
    std::fprintf(result, "no console\n");
    return 1;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command = argv[3];
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(result, "cannot start the command (%lu)\n", GetLastError());
    return 1;
  }
  if (!Appeared(argv[2])) std::fprintf(result, "the command wrote no partial output; ");
  SetConsoleCtrlHandler(KeepRunning, TRUE);
  GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);  // every process on this console
  if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  std::fprintf(result, "exit %lX code page %u\n", exitCode, GetConsoleOutputCP());
  std::fclose(result);
  return 0;
}
