/*
 * Turns the option objects of the command line into man(7) text and a bash script, so both follow
 * whatever the commands declare. ManPage and BashCompletion walk the same list of commands and
 * take their options from Options, which leaves hidden ones out. Choices and ValueName read an
 * option's type text: the page prints the result as a placeholder, the script turns it into words
 * or file names to offer. Names and descriptions for the page pass through Roff once, just before
 * the font marks go round them; the script takes its words as they are.
 */
#include "host/cli/docs.h"

#include <set>
#include <sstream>

#include "host/cli/help_text.h"
#include "host/encoding/encoding.h"
#include "host/export/export_job.h"

namespace qadb::cli {
namespace {

// Text for man(7): backslashes and hyphens escaped, no line taken for a request.
std::string Roff(const std::string &text) {
  std::string out;
  // The start of the text counts as a line start, so callers must put the result at the start of a
  // line or after other text, where the extra mark does no harm.
  bool lineStart = true;
  for (char c : text) {
    // \& prints nothing but moves the dot or quote off the first column: ".5" becomes "\&.5" and
    // is read as text.
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // A bare hyphen may be set as a typographic one; \- keeps option names fit to search for and
      // copy.
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

// Splits at blank lines and starts each piece with .PP. A piece with an indented line after its
// first goes between .nf and .fi, which turn line filling off and on again.
std::string Paragraphs(const std::string &text) {
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find("\n\n", start);
    if (end == std::string::npos) end = text.size();
    std::string paragraph = text.substr(start, end - start);
    // Indented lines (a table of codes, a grammar) keep their line breaks and spacing.
    bool laidOut = paragraph.find("\n  ") != std::string::npos;
    out += laidOut ? ".PP\n.nf\n" + Roff(paragraph) + "\n.fi\n" : ".PP\n" + Roff(paragraph) + "\n";
    // After the last piece end is the text's size, so start lands past it and the loop ends.
    start = end + 2;
  }
  return out;
}

// CLI11 hides an option whose group is empty, so such options reach neither the page nor the
// completion. The flag picks arguments given by place (true) or by a dashed name (false).
std::vector<const CLI::Option *> Options(const CLI::App &command, bool positional) {
  return command.get_options([positional](const CLI::Option *option) {
    return !option->get_group().empty() && (option->get_positional() == positional) &&
           !(positional && option->nonpositional());
  });
}

// A flag expects no items, so its maximum is 0; anything else is followed by a value.
bool TakesValue(const CLI::Option *option) { return option->get_items_expected_max() != 0; }

// The choices an option's value is checked against ("TEXT:{older,newer}"), else empty.
std::vector<std::string> Choices(const CLI::Option *option) {
  std::string type = option->get_type_name();
  // In "TEXT:{older,newer}" open is 4 and close is 17, so the text taken below starts at 6, is 11
  // long and reads "older,newer".
  size_t open = type.find(":{");
  // Without ":{" open is npos, and a search from there finds nothing either, so both tests below
  // hold.
  size_t close = type.find('}', open);
  std::vector<std::string> choices;
  if (open == std::string::npos || close == std::string::npos) return choices;
  std::stringstream list(type.substr(open + 2, close - open - 2));
  for (std::string choice; std::getline(list, choice, ',');) choices.push_back(choice);
  return choices;
}

// The placeholder of an option's value: its choices, N for a count, else VALUE or FILE.
std::string ValueName(const CLI::Option *option) {
  std::vector<std::string> choices = Choices(option);
  if (!choices.empty()) {
    std::string joined;
    for (const std::string &choice : choices) joined += (joined.empty() ? "" : "|") + choice;
    return joined;
  }
  std::string type = option->get_type_name();
  // Only the start is compared, so a type followed by the words of a check, such as a range, still
  // counts as a number.
  if (type.rfind("UINT", 0) == 0 || type.rfind("INT", 0) == 0) return "N";
  // The word is more than a label: BashCompletion offers file names where it is FILE, and nothing
  // for other values without choices. The names are the long ones, without their dashes.
  struct Named {
    const char *option;
    const char *value;
  } const named[] = {{"output", "FILE"},       {"filter", "FILE"}, {"fields", "FILE"}, {"format", "FORMAT"},
                     {"encoding", "CODEPAGE"}, {"table", "NAME"},  {"types", "LIST"}};
  for (const Named &n : named) {
    if (option->check_lname(n.option)) return n.value;
  }
  return "TEXT";
}

// All names in bold, then the placeholder in italics: -o,--output gives "\fB\-o\fR,
// \fB\-\-output\fR \fIFILE\fR".
std::string OptionTerm(const CLI::Option *option) {
  std::string names = option->get_name(false, true);
  std::string term;
  std::stringstream list(names);
  for (std::string name; std::getline(list, name, ',');) {
    term += (term.empty() ? "" : ", ") + std::string("\\fB") + Roff(name) + "\\fR";
  }
  if (TakesValue(option)) term += " \\fI" + Roff(ValueName(option)) + "\\fR";
  return term;
}

// The text is put together plain and escaped once at the end; escaping the parts as well would
// double the backslashes. A positional is not marked as required here, since Usage shows that with
// brackets.
std::string OptionText(const CLI::Option *option) {
  std::string text = option->get_description();
  if (!option->get_default_str().empty()) text += " (default: " + option->get_default_str() + ")";
  if (option->get_required() && !option->get_positional()) text += "; required";
  return Roff(text);
}

std::string Usage(const CLI::App &command) {
  std::string usage = "\\fBqadb " + Roff(command.get_name()) + "\\fR [\\fIoptions\\fR]";
  for (const CLI::Option *positional : Options(command, true)) {
    std::string name = "\\fI" + Roff(positional->get_name(true)) + "\\fR";
    // The dots go on before the brackets, so an optional list reads [name...] and a required one
    // name...
    if (positional->get_items_expected_max() > 1) name += "...";
    usage += " " + (positional->get_required() ? name : "[" + name + "]");
  }
  return usage;
}

// .TP takes the next line as the term and what follows as its indented text, so the term must end
// its own line.
void Items(std::ostringstream &out, const std::vector<HelpItem> &items, bool bold) {
  for (const HelpItem &item : items) {
    out << ".TP\n"
        << (bold ? "\\fB" : "") << Roff(item.term) << (bold ? "\\fR" : "") << "\n"
        << Roff(item.text) << "\n";
  }
}

// The option names of a command, for completion.
std::string OptionWords(const CLI::App &command) {
  std::string words;
  for (const CLI::Option *option : Options(command, false)) {
    std::stringstream list(option->get_name(false, true));
    for (std::string name; std::getline(list, name, ',');) words += (words.empty() ? "" : " ") + name;
  }
  return words;
}

// The separator goes in only once there is text before it, so an empty list gives an empty string.
std::string Join(const std::vector<std::string> &words, const char *separator = " ") {
  std::string joined;
  for (const std::string &word : words) joined += (joined.empty() ? "" : separator) + word;
  return joined;
}

}  // namespace

std::string ManPage(CommandLine &commandLine) {
  const HelpText &help = QadbHelp();
  std::ostringstream out;
  // The first six characters of the app's description are dropped, as the NAME line writes its own
  // "qadb \-"; substr throws if the description is shorter than that. The date field of .TH is
  // left empty.
  out << ".TH QADB 1 \"\" \"qadb " << QADB_VERSION << "\" \"User Commands\"\n"
      << ".SH NAME\nqadb \\- " << Roff(commandLine.app().get_description().substr(6)) << "\n"
      << ".SH SYNOPSIS\n";
  for (CLI::App *command : commandLine.Commands()) out << ".br\n" << Usage(*command) << "\n";
  out << ".br\n\\fBqadb\\fR \\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n";
  out << ".SH DESCRIPTION\n" << Paragraphs(help.description);
  out << ".SH COMMANDS\n";
  for (CLI::App *command : commandLine.Commands()) {
    // The quotes make the whole usage line one argument of .SS. A full stop is added to the
    // description, so a command's own must not end with one.
    out << ".SS \"" << Usage(*command) << "\"\n" << Roff(command->get_description()) << ".\n";
    for (const CLI::Option *positional : Options(*command, true)) {
      out << ".TP\n\\fI" << Roff(positional->get_name(true)) << "\\fR\n" << OptionText(positional) << "\n";
    }
    for (const CLI::Option *option : Options(*command, false)) {
      out << ".TP\n" << OptionTerm(option) << "\n" << OptionText(option) << "\n";
    }
    // Newlines at the front of the footer are dropped below, because .nf would print them as blank
    // lines.
    std::string own = commandLine.OwnFooter(command);
    while (!own.empty() && own.front() == '\n') own.erase(0, 1);
    if (!own.empty()) out << ".PP\n.nf\n" << Roff(own) << "\n.fi\n";
    std::string notes = CommandNotes(command->get_name());
    if (!notes.empty()) out << Paragraphs(notes);
  }
  // These are the app's own options, which no command section above lists.
  out << ".SH OPTIONS\nBefore any command:\n";
  for (const CLI::Option *option : Options(commandLine.app(), false)) {
    out << ".TP\n" << OptionTerm(option) << "\n" << OptionText(option) << "\n";
  }
  out << ".SH \"EXIT STATUS\"\n";
  Items(out, help.exitStatus, true);
  out << ".SH ENVIRONMENT\n";
  Items(out, help.environment, true);
  out << ".SH EXAMPLES\n";
  for (const HelpItem &example : help.examples) {
    out << ".TP\n.B " << Roff(example.term) << "\n" << Roff(example.text) << "\n";
  }
  out << ".SH \"SEE ALSO\"\n\\fBqadb help\\fR \\fIcommand\\fR, and \\fBqadb\\fR \\fIcommand\\fR "
         "\\fB\\-\\-help\\fR, "
         "print the same option lists.\n";
  return out.str();
}

std::string BashCompletion(CommandLine &commandLine) {
  std::vector<std::string> commands;
  for (CLI::App *command : commandLine.Commands()) commands.push_back(command->get_name());
  std::ostringstream out;
  // The script first looks for a command among the words before the cursor and stops at the first
  // one. Without a command it offers the commands and the app's options; after help, the commands
  // only. Otherwise the command and the word before the cursor together pick a row of the second
  // case.
  out << "# bash completion for qadb, generated from qadb's own command line\n"
      << "_qadb() {\n"
      << "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} command= i\n"
      << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "    case ${COMP_WORDS[i]} in\n"
      << "      " << Join(commands, "|") << ") command=${COMP_WORDS[i]}; break ;;\n"
      << "    esac\n"
      << "  done\n"
      << "  case $command in\n"
      << "    \"\") COMPREPLY=($(compgen -W \"" << Join(commands) << " " << OptionWords(commandLine.app())
      << "\" -- \"$cur\")); return ;;\n"
      << "    help) COMPREPLY=($(compgen -W \"" << Join(commands) << "\" -- \"$cur\")); return ;;\n"
      << "  esac\n"
      << "  case \"$command $prev\" in\n";
  for (CLI::App *command : commandLine.Commands()) {
    for (const CLI::Option *option : Options(*command, false)) {
      // The word after a flag is not its value, so flags get no row and fall through to the
      // general rules at the end.
      if (!TakesValue(option)) continue;
      std::vector<std::string> choices = Choices(option);
      // RunExport checks --format itself and not through the parser, so its type text holds no
      // choices and the names come from the table of formats.
      if (option->check_lname("format")) choices = host::FormatNames();
      if (option->check_lname("encoding")) {
        choices = host::ByteTranscoder::Names();
        choices.push_back("utf8");
      }
      std::string patterns;
      std::stringstream list(option->get_name(false, true));
      for (std::string name; std::getline(list, name, ',');) {
        // One alternative per spelling: -o and --output of export give "export -o"|"export
        // --output".
        patterns += (patterns.empty() ? "" : "|") + ("\"" + command->get_name() + " " + name + "\"");
      }
      if (!choices.empty()) {
        out << "    " << patterns << ") COMPREPLY=($(compgen -W \"" << Join(choices)
            << "\" -- \"$cur\")); return ;;\n";
      } else if (ValueName(option) != "FILE") {
        // The empty reply with return matters: without this row the script would go on and offer
        // file names for a value that is no file.
        out << "    " << patterns << ") COMPREPLY=(); return ;;\n";
      } else {
        // compopt has readline treat the words as file names, with a slash after a directory; the
        // redirection keeps a shell without compopt quiet.
        out << "    " << patterns
            << ") compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
      }
    }
  }
  // Reached when the word before the cursor takes no value: a word starting with a dash completes
  // to the command's options, any other to files.
  out << "  esac\n"
      << "  if [[ $cur == -* ]]; then\n"
      << "    case $command in\n";
  for (CLI::App *command : commandLine.Commands()) {
    out << "      " << command->get_name() << ") COMPREPLY=($(compgen -W \"" << OptionWords(*command)
        << "\" -- \"$cur\")) ;;\n";
  }
  out << "    esac\n"
      << "  else\n"
      << "    compopt -o filenames 2>/dev/null\n"
      << "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      << "  fi\n"
      << "}\n"
      << "complete -F _qadb qadb\n";
  return out.str();
}

}  // namespace qadb::cli
