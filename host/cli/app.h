// The qadb command line as one object: the CLI11 app with every command and option, and the
// arguments they fill. qadb parses and runs it; the manual page and the shell completion are
// generated from the same object, so neither can drift from --help.
#pragma once

#include <CLI/CLI.hpp>
#include <map>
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
  // What a command's own --help adds after its options (make's value forms), without the notes
  // and the footer every command shares.
  const std::string &OwnFooter(const CLI::App *command) const { return ownFooters_.at(command->get_name()); }

 private:
  int RunHelp();

  CLI::App app_;
  ExportArgs exportArgs_;
  SchemaArgs schemaArgs_;
  InfoArgs infoArgs_;
  MakeArgs makeArgs_;
  SqlArgs sqlArgs_;
  std::string helpTopic_;
  std::map<std::string, std::string> ownFooters_;
  CLI::App *export_ = nullptr;
  CLI::App *schema_ = nullptr;
  CLI::App *info_ = nullptr;
  CLI::App *make_ = nullptr;
  CLI::App *sql_ = nullptr;
  CLI::App *help_ = nullptr;
};

}  // namespace qadb::cli
