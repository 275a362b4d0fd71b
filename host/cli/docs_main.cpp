// qadb_docs man|bash: prints qadb's manual page or its bash completion, made from the command
// line qadb itself parses. The build runs it; it is not installed.
#include <cstdio>
#include <cstring>

#include "host/cli/docs.h"

int main(int argc, char **argv) {
  qadb::cli::CommandLine commandLine;
  std::string text;
  if (argc == 2 && std::strcmp(argv[1], "man") == 0) {
    text = qadb::cli::ManPage(commandLine);
  } else if (argc == 2 && std::strcmp(argv[1], "bash") == 0) {
    text = qadb::cli::BashCompletion(commandLine);
  } else {
    std::fputs("usage: qadb_docs man|bash\n", stderr);
    return 2;
  }
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
