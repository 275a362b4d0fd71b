// qadb: reads Q&A Database files through the filter and converts them.
#include "host/cli/app.h"
#include "host/platform/console.h"

int main(int argc, char **argv) {
  qadb::host::PrepareConsole(argc, argv);
  qadb::cli::CommandLine commandLine;
  return commandLine.Main(argc, argv);
}
