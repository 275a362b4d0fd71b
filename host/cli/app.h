// The qadb command line as one object: the CLI11 app with every command and option, and the
// arguments they fill. qadb parses and runs it; the manual page and the shell completion are
// generated from the same object, so neither can drift from --help.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "host/cli/commands.h"

namespace qadb::cli {

class CommandLine {
 public:
  CommandLine();
  CommandLine(const CommandLine &) = delete;
  CommandLine &operator=(const CommandLine &) = delete;

  // Parses argv and runs the command; returns the exit status.
  int Main(int argc, char **argv);

  CLI::App &app() { return app_; }
  // The commands, in the order --help lists them (help last).
  std::vector<CLI::App *> Commands();

 private:
  int RunHelp();

  CLI::App app_;
  ExportArgs exportArgs_;
  SchemaArgs schemaArgs_;
  InfoArgs infoArgs_;
  MakeArgs makeArgs_;
  std::string helpTopic_;
  CLI::App *export_ = nullptr;
  CLI::App *schema_ = nullptr;
  CLI::App *info_ = nullptr;
  CLI::App *make_ = nullptr;
  CLI::App *help_ = nullptr;
};

}  // namespace qadb::cli
