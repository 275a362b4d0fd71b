/*
 * Hands main its arguments as UTF-8 and readies the output: the console reads UTF-8, and stdout
 * keeps LF as LF.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "host/cli/console.h"
#include "host/encoding/windows_text.h"

namespace qadb::cli {

void PrepareConsole(int &argc, char **&argv) {
  // Static, so that what argv points to outlives this call.
  static host::Utf8Arguments arguments;
  argc = arguments.argc();
  argv = arguments.argv();
  SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace qadb::cli
