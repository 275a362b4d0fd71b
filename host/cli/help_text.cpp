/*
 * Puts together the help prose from fixed text and from the formats that report themselves
 * available. FormatNames, FormatValues and QadbHelp build their result on the first call and keep
 * it for the rest of the run, so the references they return stay valid; CommandNotes and
 * HelpFooter give a new string each time. The QADB_HAVE_ macros choose the wording that depends on
 * the build. HelpFooter draws its two lists from QadbHelp and lines them up with ItemLines.
 */
#include "host/cli/help_text.h"

#include <algorithm>

#include "host/cli/field_types.h"
#include "host/writers/formats.h"

namespace qadb::cli {

namespace {

// The pointer to member picks which text of an entry is listed, so titles and option values go
// through the same test and come out in the same order.
std::string WrittenFormats(const char *host::FormatEntry::*text) {
  std::vector<std::string> names;
  for (const host::FormatEntry &format : host::Formats()) {
    if (format.available()) names.push_back(format.*text);
  }
  return OneOf(names);
}

}  // namespace

std::string OneOf(const std::vector<std::string> &names) {
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    // The whole conditional is what gets appended. With three names, index 1 is preceded by ", "
    // and index 2, the last, by " or "; two names get only " or ", one name gets nothing, and an
    // empty list gives an empty string.
    if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
    list += names[i];
  }
  return list;
}

const std::string &FormatNames() {
  // What available() answers on the first call is fixed for the rest of the run.
  static const std::string names = WrittenFormats(&host::FormatEntry::title);
  return names;
}

const std::string &FormatValues() {
  static const std::string values = WrittenFormats(&host::FormatEntry::name);
  return values;
}

const HelpText &QadbHelp() {
  // Has to be static and to stand before text: HelpText holds only a pointer to the characters,
  // which would dangle if this string ended with the call or were changed later.
  static const std::string description =
      "qadb reads Q&A Database flat-file databases through the qafilter library and converts them "
      "to " +
      FormatNames() +
      "; it also lists their fields, tells what the filter makes of them, and writes databases from CSV.\n\n"
      "A database named - is read from standard input, and so is one that cannot be read in place "
      "(a pipe, a terminal): it is copied to an unlinked temporary file first, since the filter "
      "moves about in it. Names of formats, encodings, extensions and the other choices (--values, "
      "--dialect, --layout, ...) are taken in any letter case.";
  // The braces are matched to the members of HelpText by position: description, exit status,
  // environment, examples. The three lists have the same item type, so two of them swapped would
  // still compile.
  static const HelpText text{
      description.c_str(),
      {
          {"0", "everything was done"},
          {"1", "a database or an output failed (each is named with the reason; the others are still done)"},
          {"2", "a usage error: an unknown command or option, or options that do not fit together"},
          {"3",
           "done, but a database is damaged (export --salvage wrote its whole records; info found damage), "
           "or --recover recovered records or skipped bytes"},
      },
      {
          {"QADB_FILTER", "the filter library to load when --filter is not given"},
          {"TMPDIR", "where standard input and pipes are copied to (default: /tmp)"},
      },
      {
          {"qadb export db.qadb", "print the database as CSV"},
#if QADB_HAVE_XLSX
          {"qadb export db.qadb -o db.xlsx", "write a spreadsheet (the format from the extension)"},
#else
          {"qadb export db.qadb -o db.tsv", "write TSV (the format from the extension)"},
#endif
          {"cat db.qadb | qadb export - --format jsonl -o -", "standard input to standard output"},
          {"qadb export 2019/*.qadb 2020/*.qadb -o out -j 4", "one output per database in the folder out"},
          {"qadb export db.qadb --format sql --dialect postgresql -o db.sql", "SQL for psql -f db.sql"},
          {"qadb export db.qadb --dialect postgresql --if-exists replace --names snake -o db.sql",
           "SQL that can be run again, its names unquoted in queries"},
          {"qadb export 2019/*.qadb 2020/*.qadb -o all.sqlite", "one SQLite file, a table each"},
          {"qadb export new.qadb -o all.sqlite --if-exists append", "add a database's rows to that file"},
          {"qadb export db.qadb --bom --delimiter ';' --crlf -o db.csv", "CSV for Excel"},
          {"qadb export db.qadb --columns Name,3 --offset 100 --limit 10", "two columns of records 101 to 110"},
          {"qadb export db.qadb -o db.json", "one JSON array (--format jsonl: one object a line)"},
          {"qadb info db.qadb", "the counts, and how each code page reads the text"},
          {"qadb export db.qadb --encoding auto --empty-text empty", "the code page that reads it best; '' kept"},
          {"qadb export damaged.qadb --recover --report report.json -o out.csv",
           "also the records a broken block chain hides, marked, with a report"},
          {"qadb schema db.qadb --json", "the fields as JSON"},
          {"qadb make rows.csv --types text,number:2,date -o new.qadb", "write a database"},
      },
  };
  return text;
}

// The name is compared exactly, letter case included.
std::string CommandNotes(const std::string &command) {
  if (command == "export") {
    // The adjacent literals join into one, but two character pointers cannot be added, so the
    // first conditional is wrapped in std::string to make the + signs join text. The conditionals
    // need their parentheses because + binds tighter than ?:. Both macros are used as values here,
    // so they must be defined, as 0 or 1; being undefined is enough only for an #if.
    return "Without -o, or with -o -, text formats go to standard output. The format is --format's, "
           "else SQL for --dialect, else the output name's extension's; a name without one gives CSV. "
           "A name whose extension is another format's, or no format's, is refused (with --format "
           "any other name goes: -o data.txt --format csv).\n\n"
           "Several databases need -o DIRECTORY: each gives DIRECTORY/NAME.EXT, NAME being the "
           "database's file name without its extension (stdin for -). Databases with the same "
           "NAME from different folders each get an output too: the second NAME-2.EXT, the third "
           "NAME-3.EXT, in the order given and skipping names another database has; qadb says which "
           "went where. A database that fails does not stop the others.\n\n"
           "Outputs are written beside the target and renamed into place when complete, so a failed "
           "or interrupted run leaves nothing; an existing output is kept unless --force. On a "
           "terminal a progress line shows for long work (-q turns it off).\n\n"
           "Numbers, money, dates and times are stored values unless --values display: exact "
           "decimals (no grouping, '.' before the fraction), YYYY-MM-DD, HH:MM on the 24-hour "
           "clock; typed columns in " +
           std::string(QADB_HAVE_SQLITE ? "SQLite and SQL" : "SQL") + ", numbers in JSON" +
           (QADB_HAVE_XLSX ? ", numeric and date cells in xlsx" : "") +
           ". A value that is not what its type says keeps its text, with one warning per "
           "column giving the count and the first record.\n\n"
           "A damaged database (cut short, or a block chain that ends before record blocks of the "
           "database) fails unless --salvage, which writes the records the chain reaches, or "
           "--recover, which also searches every byte the chain does not reach for record blocks of "
           "the database (the kind byte 1; a length and used length inside the file; the data offset "
           "and increasing field end offsets of its field list; values that read as their types), "
           "reads each one found through the filter, and writes the records in file order with a "
           "last column qadb_recovered_at: the byte position of a recovered record's block, empty for "
           "the records the chain reaches. The report (records reached, recovered, left out, and the "
           "stretches skipped, with byte positions) goes to stderr, and as JSON to --report FILE.";
  }
  // This text describes the grammar ParseFieldType accepts and the forms FormProblem checks; a
  // change to either has to be made in it too.
  if (command == "make") return kFieldTypeHelp;
  if (command == "info" || command == "schema") {
    // Both commands share the first sentence; only info gets the paragraph on --recover, and it
    // brings its own blank line so that schema's text does not end in one.
    return std::string("Several databases are shown one after another; one that cannot be read is named with "
                       "the reason and the others are still shown.") +
           (command == "info" ? "\n\nWith --recover, info also shows the map of the file: the records the "
                                "block chain reaches, the record blocks found beside it (as export --recover "
                                "finds them) and the stretches skipped."
                              : "");
  }
  return "";
}

namespace {

// "  TERM  text" lines, the texts lined up.
std::string ItemLines(const std::vector<HelpItem> &items) {
  // Two passes, since the widest term must be known before the first line is written.
  size_t width = 0;
  // The width is counted in bytes, so the columns line up only for terms of plain ASCII.
  for (const HelpItem &item : items) width = std::max(width, std::string(item.term).size());
  std::string lines;
  for (const HelpItem &item : items) {
    std::string term = item.term;
    // The subtraction cannot wrap below zero, because width is the largest size among these same
    // items. For the environment, QADB_FILTER has 11 characters and TMPDIR 6, so TMPDIR is
    // followed by 11 - 6 + 2 = 7 spaces and QADB_FILTER by 2. The newline comes first in each
    // line, so the list can follow its heading directly and ends without one.
    lines += "\n  " + term + std::string(width - term.size() + 2, ' ') + item.text;
  }
  return lines;
}

}  // namespace

std::string HelpFooter() {
  // Starts with a newline to stand apart from what is printed before it, and ends without one. The
  // description and the examples are not part of the footer.
  return "\nExit status:" + ItemLines(QadbHelp().exitStatus) +
         "\n\nEnvironment:" + ItemLines(QadbHelp().environment) +
         "\n\nqadb help COMMAND shows a command's options; man qadb has the whole manual.";
}

}  // namespace qadb::cli
