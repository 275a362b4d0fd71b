// The prose of qadb's help that is not about one option: what --help prints after the option
// list and what the manual page has in its own sections. Both are made from these texts.
#pragma once

#include <string>
#include <vector>

namespace qadb::cli {

struct HelpItem {
  const char *term;  // a name, a status, or a command line
  const char *text;
};

struct HelpText {
  const char *description;  // paragraphs separated by blank lines
  std::vector<HelpItem> exitStatus;
  std::vector<HelpItem> environment;
  std::vector<HelpItem> examples;
};

// "a, b or c"
std::string OneOf(const std::vector<std::string> &names);

// The formats this build writes (host/writers/formats.h), for the help texts: "CSV, TSV, JSON
// Lines, SQLite, xlsx or SQL" as names, "csv, tsv, jsonl, sqlite, xlsx or sql" as --format values
// (the Windows build has no SQLite or xlsx writer).
const std::string &FormatNames();
const std::string &FormatValues();

const HelpText &QadbHelp();
// What a command's --help says after its options, and its manual section after the option list;
// empty for a command with nothing to add.
std::string CommandNotes(const std::string &command);
// The footer --help prints: exit status, environment, where to read more.
std::string HelpFooter();

}  // namespace qadb::cli
