// The manual page and the bash completion, made from the command line qadb parses: every command
// and option with its --help text, and the prose of help_text.h.
#pragma once

#include <string>

#include "host/cli/app.h"

namespace qadb::cli {

// qadb.1 in man(7) markup.
std::string ManPage(CommandLine &commandLine);
// A bash completion script for commands, options and the values options take.
std::string BashCompletion(CommandLine &commandLine);

}  // namespace qadb::cli
