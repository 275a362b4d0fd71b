/*
 * Builds the command line, parses it and passes control to the Run function of the chosen command.
 * The constructor binds the options to the argument structs held as members, parsing fills those,
 * and Main then picks the command that was parsed. The helpers at the top are shared by the
 * commands: they report errors, declare common options, check values and open the databases one
 * after another. Usage errors end with kExitUsage, whichever step finds them.
 */
#include "host/cli/app.h"

#include <algorithm>
#include <cstdio>

#include "host/cli/error_words.h"
#include "host/cli/help_text.h"
#include "host/platform/atomic_output.h"
#include "host/platform/database_source.h"
#include "host/platform/stderr_lock.h"
#include "host/writers/terminal_text.h"

namespace qadb::cli {

void Complain(const std::string &message) {
  // Held while printing, so that messages from threads using the same lock do not mix.
  std::lock_guard<std::mutex> lock(host::StderrLock());
  std::fprintf(stderr, "qadb: %s\n", host::ShownOnTerminal(message).c_str());
}

int ForEachDatabase(const host::FilterLibrary &library, const std::vector<std::string> &names,
                    host::ValueMode mode,
                    const std::function<int(const std::string &name, host::DatabaseReader &reader)> &read,
                    int cutShortStatus) {
  // Checked before the loop, so a usage error is reported before any database is opened.
  if (std::count(names.begin(), names.end(), "-") > 1) {
    Complain("standard input (-) can be read only once");
    return kExitUsage;
  }
  // Kept apart from status because kExitFailure (1) is lower than kExitDamaged (3): for results 1
  // and 3 the maximum is 3, but the function must return 1.
  bool failed = false;
  int status = 0;
  for (const std::string &name : names) {
    // Declared before the reader and so destroyed after it: the source outlasts the reader that
    // opened its path.
    host::DatabaseSource source;
    host::DatabaseReader reader(library);
    host::Error error;
    if (!source.Prepare(name, &error) || !reader.Open(source.path(), &error, mode)) {
      // The message shows the name as given on the command line, since source.path() may be that
      // of a copy.
      error.path = name;
      Complain(Sentence(error));
      // If the caller passes kExitDamaged as cutShortStatus, a database cut short leaves failed
      // unset and the run can still return 3.
      int one = error.kind == host::ErrorKind::kCutShort ? cutShortStatus : kExitFailure;
      failed = failed || one == kExitFailure;
      status = std::max(status, one);
      continue;
    }
    int one = read(name, reader);
    failed = failed || one == kExitFailure;
    status = std::max(status, one);
  }
  return failed ? kExitFailure : status;
}

// CLI11 takes an empty string from a validator as success and other text as the error message. The
// empty description adds nothing to the option's help.
CLI::Validator FileNameValidator() {
  return CLI::Validator(
      [](std::string &value) {
        return value.empty() ? std::string("the name is empty (\"\"), which names no file") : std::string();
      },
      "");
}

CLI::Validator CountValidator() {
  return CLI::Validator(
      [](std::string &value) {
        // Digits alone pass, so "-1", "+5" and "1.5" are refused; the size of the number is not
        // checked here.
        bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
        return digits ? std::string() : value + " is not a count (a whole number, 0 or more)";
      },
      "N");
}

// CLI11 writes the value through this reference during parsing, so the string must live at least
// until then.
void AddFilterOption(CLI::App &command, std::string &filter) {
  command.add_option(
      "--filter", filter,
      "the filter library to load (default: $QADB_FILTER, else the one beside qadb or, installed, "
      "in ../lib from its folder)");
}

// The default shown in the help is what the string holds at this call, so it must be set
// beforehand.
void AddEncodingOption(CLI::App &command, std::string &encoding) {
  command
      .add_option("--encoding", encoding,
                  "the database's code page, converted to UTF-8: cp437, cp850, cp1252, latin1, auto "
                  "(the one that reads the database's text clearly best, else cp437; qadb info shows "
                  "how each reads it), or raw (or utf8) for the bytes unchanged")
      ->capture_default_str();
}

CommandLine::CommandLine()
    : app_("qadb: reads Q&A Database files and converts them to " + FormatNames(), "qadb") {
  app_.set_version_flag("--version", std::string("qadb ") + QADB_VERSION);
  // Usage errors begin with "qadb: " as every other message does.
  app_.failure_message([](const CLI::App *, const CLI::Error &e) {
    return std::string("qadb: ") + e.what() + "\nRun with --help for more information.\n";
  });
  // Exactly one command per run, which is what lets Main test them one by one.
  app_.require_subcommand(1);
  export_ = AddExport(app_, exportArgs_);
  schema_ = AddSchema(app_, schemaArgs_);
  info_ = AddInfo(app_, infoArgs_);
  make_ = AddMake(app_, makeArgs_);
#if QADB_HAVE_SQLITE
  sql_ = AddSql(app_, sqlArgs_);
#endif
  help_ = app_.add_subcommand("help", "show the help of qadb or of one command");
  help_->add_option("command", helpTopic_, "the command whose options to show");
  // Set after the commands are added, which would otherwise each start with a copy. A command's
  // own footer (make's value forms) comes first.
  app_.footer(HelpFooter());
  for (CLI::App *command : Commands()) {
    std::string notes = CommandNotes(command->get_name());
    // Must come before the next statement, which replaces the footer; OwnFooter would otherwise
    // return the shared text too.
    ownFooters_[command->get_name()] = command->get_footer();
    command->footer(command->get_footer() + (notes.empty() ? "" : "\n" + notes + "\n") + HelpFooter());
  }
}

std::vector<CLI::App *> CommandLine::Commands() {
  std::vector<CLI::App *> commands = {export_, schema_, info_, make_};
  if (sql_ != nullptr) commands.push_back(sql_);  // not in the Windows build, which has no SQLite
  commands.push_back(help_);
  return commands;
}

int CommandLine::RunHelp() {
  // The formatter directly: App::help() would show the help command's own help once it is parsed.
  if (helpTopic_.empty()) {
    std::fputs(app_.get_formatter()->make_help(&app_, "qadb", CLI::AppFormatMode::Normal).c_str(), stdout);
    return 0;
  }
  for (CLI::App *command : Commands()) {
    if (command->get_name() == helpTopic_) {
      std::fputs(command->get_formatter()
                     ->make_help(command, "qadb " + helpTopic_, CLI::AppFormatMode::Normal)
                     .c_str(),
                 stdout);
      return 0;
    }
  }
  Complain("unknown command '" + helpTopic_ + "' (qadb help lists the commands)");
  return kExitUsage;
}

int CommandLine::Main(int argc, char **argv) {
  // A first word that is no option and no command: name it, rather than CLI11's "A subcommand
  // is required".
  if (argc < 2) {
    std::vector<CLI::App *> commands = Commands();
    std::string names;
    // Puts " or " before the last name and commas between the others: three names read "a, b or
    // c".
    for (size_t i = 0; i < commands.size(); ++i)
      names += (i == 0 ? "" : i + 1 == commands.size() ? " or " : ", ") + commands[i]->get_name();
    Complain("a command is required: " + names + " (qadb help shows them)");
    return kExitUsage;
  }
  // Options such as --version go straight to the parser. An empty first argument does not begin
  // with a dash, so it is reported as an unknown command.
  if (argv[1][0] != '-') {
    bool known = false;
    for (CLI::App *command : Commands()) known = known || command->get_name() == argv[1];
    if (!known) {
      Complain(std::string("unknown command '") + argv[1] + "' (qadb help lists the commands)");
      return kExitUsage;
    }
  }
  try {
    app_.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    // CLI11 also throws for --help and --version; exit prints their text and returns 0. Its
    // various error codes all become kExitUsage.
    int status = app_.exit(e);
    return status == 0 ? 0 : kExitUsage;
  }
  if (help_->parsed()) return RunHelp();
  // Called before any command runs, so that it is in place before the first output file is begun.
  host::RemovePartialOutputsOnSignal();
  if (export_->parsed()) return RunExport(exportArgs_);
  if (schema_->parsed()) return RunSchema(schemaArgs_);
  if (info_->parsed()) return RunInfo(infoArgs_);
  if (make_->parsed()) return RunMake(makeArgs_);
#if QADB_HAVE_SQLITE
  if (sql_->parsed()) return RunSql(sqlArgs_);
#endif
  return kExitUsage;
}

}  // namespace qadb::cli
