#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "host/platform/atomic_output.h"
#include "host/platform/console.h"
#include "host/platform/windows_text.h"

namespace qadb::host {
namespace {

// The console's code page belongs to the console, not to qadb: it is given back at the end.
UINT consoleCodePage = 0;

void RestoreConsoleCodePage() {
  if (consoleCodePage != 0) SetConsoleOutputCP(consoleCodePage);
}

}  // namespace

void PrepareConsole(int &argc, char **&argv) {
  static host::Utf8Arguments arguments;
  argc = arguments.argc();
  argv = arguments.argv();
  consoleCodePage = GetConsoleOutputCP();
  if (consoleCodePage != 0 && consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    std::atexit(RestoreConsoleCodePage);
    host::SetBeforeEndingOnCtrlC(RestoreConsoleCodePage);  // Ctrl-C ends qadb without the atexit work
  } else {
    consoleCodePage = 0;
  }
  _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace qadb::host
