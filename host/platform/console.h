// What the process sets up before it parses its command line. On Windows: the arguments as UTF-8
// (main's are in the ANSI code page), UTF-8 on the console, and stdout in binary mode so that a
// text output is the same bytes as on Linux (no LF turned into CR LF). Nothing on POSIX.
#pragma once

namespace qadb::host {

#ifdef _WIN32
// Replaces argc and argv with the UTF-8 arguments, which live until the process ends.
void PrepareConsole(int &argc, char **&argv);
#else
inline void PrepareConsole(int &, char **&) {}
#endif

}  // namespace qadb::host
