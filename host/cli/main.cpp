// qadb: reads Q&A Database files through the filter and converts them.
#include "host/cli/app.h"
#include "host/cli/console.h"

int main(int argc, char **argv) {
  qadb::cli::PrepareConsole(argc, argv);
  qadb::cli::CommandLine commandLine;
  return commandLine.Main(argc, argv);
}
