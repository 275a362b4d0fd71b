// qadb: reads Q&A Database files through the filter and converts them.
#include <cstdio>

#include "host/output/atomic_output.h"
#include "host/cli/commands.h"
#include "host/cli/console.h"

namespace qadb::cli {

void Complain(const std::string &message) { std::fprintf(stderr, "qadb: %s\n", message.c_str()); }

void AddFilterOption(CLI::App &command, std::string &filter) {
  command.add_option("--filter", filter,
                     "the filter library to load (default: $QADB_FILTER, else the one beside qadb)");
}

void AddEncodingOption(CLI::App &command, std::string &encoding) {
  command
      .add_option("--encoding", encoding,
                  "the database's code page, converted to UTF-8: cp437, cp850, cp1252, latin1, or raw "
                  "for the bytes unchanged")
      ->capture_default_str();
}

}  // namespace qadb::cli

int main(int argc, char **argv) {
  using namespace qadb::cli;
  PrepareConsole(argc, argv);
  CLI::App app{"qadb: reads Q&A Database files and converts them to CSV, TSV, JSON Lines, SQLite or xlsx"};
  app.set_version_flag("--version", std::string("qadb ") + QADB_VERSION);
  app.require_subcommand(1);

  ExportArgs exportArgs;
  SchemaArgs schemaArgs;
  InfoArgs infoArgs;
  MakeArgs makeArgs;
  CLI::App *exportCommand = AddExport(app, exportArgs);
  CLI::App *schemaCommand = AddSchema(app, schemaArgs);
  CLI::App *infoCommand = AddInfo(app, infoArgs);
  CLI::App *makeCommand = AddMake(app, makeArgs);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    int status = app.exit(e);
    return status == 0 ? 0 : kExitUsage;
  }
  qadb::host::RemovePartialOutputsOnSignal();
  if (exportCommand->parsed()) return RunExport(exportArgs);
  if (schemaCommand->parsed()) return RunSchema(schemaArgs);
  if (infoCommand->parsed()) return RunInfo(infoArgs);
  if (makeCommand->parsed()) return RunMake(makeArgs);
  return kExitUsage;
}
