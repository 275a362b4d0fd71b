// qadb export: one database or several, to CSV, TSV, JSON Lines, SQLite, xlsx or SQL.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string_view>
#include <thread>

#include "host/cli/commands.h"
#include "host/cli/encoding_choice.h"
#include "host/cli/error_words.h"
#include "host/cli/filter_loading.h"
#include "host/cli/help_text.h"
#include "host/export/export_job.h"
#include "host/platform/atomic_output.h"
#include "host/platform/database_source.h"
#include "host/platform/same_file.h"
#include "host/platform/usable_cpus.h"
#if QADB_HAVE_XLSX
#include "host/writers/sheet_name.h"
#include "host/writers/xlsx_writer.h"
#endif

namespace qadb::cli {
namespace {

// The largest stream buffer the filter is offered (option 112, KiB).
constexpr uint32_t kMaxBufferKib = 1024;  // the largest buffer the filter takes; it would cap a larger one

// Adds a slash only where the directory does not end in a separator: "out" and "out/" both give
// "out/db.csv".
std::string JoinPath(const std::string &directory, const std::string &name) {
  if (!directory.empty() &&
      std::string_view(host::kPathSeparators).find(directory.back()) != std::string_view::npos)
    return directory + name;
  return directory + "/" + name;
}

std::string FormatName(host::Format format) { return host::FormatOf(format).name; }
// What to use for a format this build cannot write.
std::string Instead(host::Format format) {
  // Every format but SQLite gets the spreadsheet advice, so another format that a build can lack
  // would need words of its own.
  return format == host::Format::kSqlite
             ? "use --format sql and load the output with sqlite3 (sqlite3 DATABASE.sqlite < OUTPUT.sql)"
             : "use --format csv --bom, which spreadsheets open (the mark tells Excel it is UTF-8)";
}

// How a complaint names an encoding that passes the bytes unchanged.
std::string RawLabel(const std::string &encoding) {
  // Another name for the same pass-through is explained, so that the user sees why a rule about
  // raw applies to it.
  return encoding == "raw" ? encoding : encoding + " (the bytes unchanged, as raw)";
}

// What a successful export says: "db.qadb: 4 records of 8 fields written to db.sqlite (0.02 s)".
std::string Written(const host::ExportOutcome &outcome, const host::ExportTask &task) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", outcome.seconds);
  // task.output must be the name the user gave and not a temporary one; ExportIntoOneFile puts it
  // back before this is called.
  return task.name + ": " + std::to_string(outcome.rows) + (outcome.rows == 1 ? " record" : " records") +
         " of " + std::to_string(outcome.fields) + (outcome.fields == 1 ? " field" : " fields") +
         " written to " + (task.output.empty() ? std::string("stdout") : task.output) + " (" + seconds +
         " s)";
}

// The output's extension ("" for a name without one, as a device or a FIFO has).
std::string ExtensionOf(const std::string &path) {
  // The directory is cut off first, so a dot in a folder's name does not count.
  size_t slash = path.find_last_of(host::kPathSeparators);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  // A leading dot starts a hidden name and no extension: ".csv" gives "", "a.b.csv" gives ".csv".
  return dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
}

// The format from --format, else SQL for --dialect, else from the output's extension, else CSV
// for a name without one. A name whose extension is another format's than the one asked for, or
// no format's at all, is a mistake more often than not, so it is refused.
bool ChooseFormat(const ExportArgs &args, bool toDirectory, host::Format *format) {
  *format = host::Format::kCsv;
  // Only a real file name can say a format; for stdout and directories the name is not looked at.
  bool toFile = !args.output.empty() && args.output != "-" && !toDirectory;
  const host::FormatEntry *fromName = toFile ? host::FormatForPath(args.output) : nullptr;
  const host::FormatEntry *asked = nullptr;
  const char *askedBy = "--format";
  if (!args.format.empty()) {
    asked = host::FormatNamed(args.format);
    if (asked == nullptr) {
      Complain("unknown format '" + args.format + "' (" + OneOf(host::FormatNames()) + ")");
      return false;
    }
  } else if (!args.dialect.empty()) {
    // Recorded as asked for, so -o out.csv with --dialect is refused just as it is with --format
    // sql, and askedBy lets the complaint name the option the user typed.
    asked = &host::FormatOf(host::Format::kSql);  // --dialect says SQL
    askedBy = "--dialect";
  }
  // An extension that belongs to no format is refused only when nothing was asked for; with
  // --format or --dialect given, such a name is accepted as it is.
  if (asked != nullptr) {
    if (fromName != nullptr && fromName->format != asked->format) {
      Complain(args.output + ": the name says " + fromName->name + " but " + askedBy + " says " +
               asked->name + " (name it " + asked->extensions[0] + ", or leave " + askedBy + " out)");
      return false;
    }
    *format = asked->format;
  } else if (fromName != nullptr) {
    *format = fromName->format;
  } else if (toFile && !ExtensionOf(args.output).empty()) {
    Complain(args.output + ": no format has the extension " + ExtensionOf(args.output) +
             "; name one with --format (" + OneOf(host::FormatNames()) + ")");
    return false;
  }
  return true;
}

// With -o DIRECTORY each database gives DIRECTORY/NAME.EXT. Databases with the same NAME (one
// folder per year, say) each get one as well: the second NAME-2.EXT, the third NAME-3.EXT, in the
// order given, skipping names another database takes; qadb says which went where.
// Each database's name made unique: the second NAME-2, the third NAME-3, skipping the names of
// the others (compared as `same` says).
std::vector<std::string> UniqueNames(const std::vector<std::string> &names,
                                     const std::function<std::string(const std::string &)> &same) {
  // Every original name is held back from the start, not just the earlier ones, so a made-up name
  // cannot take one that a later database has by right.
  std::set<std::string> taken;
  for (const std::string &name : names) taken.insert(same(name));
  std::vector<std::string> unique;
  std::set<std::string> used;
  for (const std::string &name : names) {
    std::string candidate = name;
    // Traced for db, db, db-2: the first keeps db. The second finds db used and tries db-2, which
    // is the third's own, so it goes back to db, which is still used, and the loop moves on to
    // db-3. The third then gets db-2.
    for (int n = 2; used.count(same(candidate)) != 0; ++n) {
      candidate = name + "-" + std::to_string(n);
      if (taken.count(same(candidate)) != 0)
        candidate = name;  // another database's own name: the next number
    }
    // The compared form is stored, while the result keeps the name's own spelling.
    used.insert(same(candidate));
    unique.push_back(candidate);
  }
  return unique;
}

std::vector<std::string> OutputsInDirectory(const ExportArgs &args, host::Format format) {
  std::vector<std::string> stems;
  for (const std::string &database : args.databases) stems.push_back(host::TableNameFor(database));
  // Names are compared exactly here, letter case included; TablesInOneFile folds case instead.
  std::vector<std::string> unique = UniqueNames(stems, [](const std::string &name) { return name; });
  std::vector<std::string> outputs;
  for (size_t i = 0; i < stems.size(); ++i) {
    // The number goes before the extension: the second db gives db-2.csv. The first extension a
    // format lists is the one written.
    outputs.push_back(JoinPath(args.output, unique[i] + host::FormatOf(format).extensions[0]));
    // Only a notice: the export goes on and the exit status is not touched.
    if (unique[i] != stems[i]) {
      Complain(args.databases[i] + ": written as " + outputs.back() + " (an earlier database is also named " +
               stems[i] + ")");
    }
  }
  return outputs;
}

// Several databases into one SQLite file or SQL script: a table each, named as the outputs in a
// folder are (NAME, NAME-2, ...; SQLite compares table names without regard to case); into one
// workbook, a sheet each (or sheets), named so too within a sheet name's rules.
std::vector<std::string> TablesInOneFile(const ExportArgs &args, host::Format format, host::NameStyle style) {
#if QADB_HAVE_XLSX
  if (format == host::Format::kXlsx) {
    std::vector<std::string> tables;
    for (const std::string &database : args.databases) tables.push_back(host::TableNameFor(database));
    // Returns before the folding and styling below, so style has no effect on the sheets of a
    // workbook.
    return host::UniqueSheetNames(tables, host::kFieldsSheet);
  }
#else
  (void)format;
#endif
  // Used for comparing only: Sales and sales count as the same name and come out of UniqueNames as
  // Sales and sales-2, each in its own case.
  auto folded = [](const std::string &name) {
    std::string lower = name;
    for (char &c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower;
  };
  std::vector<std::string> names;
  for (const std::string &database : args.databases) names.push_back(host::TableNameFor(database));
  // Styled once unique (db-2 as db_2), and unique again: the style may make two names one.
  std::vector<std::string> styled;
  for (const std::string &name : UniqueNames(names, folded)) styled.push_back(host::StyledName(style, name));
  return UniqueNames(styled, folded);
}

// Their extensions, where this build writes them: ".sqlite, .sql or .xlsx".
const std::string &SeveralTablesExtensions() {
  // Put together on the first call and kept, so the reference returned stays valid for the whole
  // run.
  static const std::string extensions = [] {
    std::vector<std::string> names;
    // In the order qadb has always named them.
    for (host::Format format : {host::Format::kSqlite, host::Format::kSql, host::Format::kXlsx}) {
      const host::FormatEntry &entry = host::FormatOf(format);
      // A format counts only if this build can write it and it can hold more than one table, so
      // the help and the complaints offer nothing that would then be refused.
      if (entry.available() && entry.severalTables) names.push_back(entry.extensions[0]);
    }
    return OneOf(names);
  }();
  return extensions;
}

// host::FirstBrokenRule in the command line's words; false after a complaint.
bool KeptRule(const host::ExportChoices &choices, const ExportArgs &args) {
  host::Format format = choices.format;
  switch (host::FirstBrokenRule(choices)) {
    case host::BrokenRule::kNone:
      return true;
    case host::BrokenRule::kUnavailable:
      Complain(host::UnavailableReason(host::FormatOf(format)) + ": " + Instead(format));
      return false;
    case host::BrokenRule::kNeedsFile:
      Complain(FormatName(format) + " output needs -o FILE (it cannot go to stdout)");
      return false;
    case host::BrokenRule::kDialectNotSql:
      Complain("--dialect is for --format sql");
      return false;
    case host::BrokenRule::kCsvOnly:
      // Names the first option given in this order and stops: with both --quote and --bom on the
      // line, only --quote is named.
      for (auto [given, name] : {std::pair{!args.delimiter.empty(), "--delimiter"},
                                 {!args.quote.empty(), "--quote"},
                                 {args.null.has_value(), "--null"},
                                 {args.crlf, "--crlf"},
                                 {args.bom, "--bom"}}) {
        if (given) {
          Complain(std::string(name) + " is for --format csv");
          break;
        }
      }
      return false;
    case host::BrokenRule::kBomNotUtf8:
      Complain("--bom says the CSV is UTF-8, which --encoding " + RawLabel(args.encoding) +
               " does not make it; name the database's code page");
      return false;
    case host::BrokenRule::kBadDelimiter:
      Complain("--delimiter: '" + args.delimiter +
               "' is not one character other than '\"', CR and LF (tab or \\t for a tab)");
      return false;
    case host::BrokenRule::kNamesNotStyled:
      Complain("--names is for sql, sqlite, jsonl and json, whose names queries use");
      return false;
    case host::BrokenRule::kIfExistsNotSql:
      Complain("--if-exists is for --format sql and sqlite");
      return false;
    case host::BrokenRule::kNoHeaderRow:
      Complain("--no-header is for " + host::HeaderRowFormats() + ", which have a header row");
      return false;
    case host::BrokenRule::kRawNotUtf8:
      Complain("--encoding " + RawLabel(args.encoding) + " cannot be used with " + FormatName(format) +
               ", which must be UTF-8; name the database's code page instead");
      return false;
  }
  // Reached only by a value outside the list. The switch has no default, so a compiler can warn
  // when a new rule has no words here.
  return false;
}

// Decides the format and every task's output; false after a usage complaint.
bool PlanTasks(const ExportArgs &args, bool rawBytes, host::Format *format,
               std::vector<host::ExportTask> *tasks) {
  // No output name and "-" both mean stdout, which is settled first so that "-" is never looked up
  // as a directory.
  bool toStdout = args.output.empty() || args.output == "-";
  bool toDirectory = !toStdout && host::IsDirectory(args.output);
  bool oneFile = false;
  if (args.databases.size() > 1 && !toDirectory) {
    host::Format named = host::Format::kCsv;
    // The format must be known here to tell whether one file can hold several tables. It is chosen
    // again below for all cases, this time with toDirectory as it really is.
    oneFile = !toStdout && ChooseFormat(args, false, &named) && host::FormatOf(named).severalTables;
    if (!oneFile) {
      Complain(toStdout ? "several databases need -o DIRECTORY, one output each"
                        : args.output + ": several databases need -o to name an existing directory (or an " +
                              SeveralTablesExtensions() + " file, a table each)");
      return false;
    }
    // One name cannot serve several tables; theirs come from the file names through
    // TablesInOneFile.
    if (!args.table.empty()) {
      Complain("--table names one table; several databases into one file each give theirs");
      return false;
    }
  }
  // A second reader of standard input would find it already used up.
  if (std::count(args.databases.begin(), args.databases.end(), "-") > 1) {
    Complain("standard input (-) can be read only once");
    return false;
  }
  if (!ChooseFormat(args, toDirectory, format)) return false;
  // Filled by position: the format, then whether the output is stdout, a dialect was given, a
  // header row is wanted and the encoding passes bytes through.
  host::ExportChoices choices{*format, toStdout, !args.dialect.empty(), !args.noHeader, rawBytes};
  choices.csvOptionGiven =
      !args.delimiter.empty() || !args.quote.empty() || args.null.has_value() || args.crlf || args.bom;
  choices.bom = args.bom;
  // No delimiter counts as valid, as the default then stands. A bad one stops the run in KeptRule,
  // so RunExport can take the parsed value without a test.
  choices.delimiterValid = args.delimiter.empty() || host::CsvDelimiterFromName(args.delimiter).has_value();
  choices.namesGiven = !args.names.empty();
  choices.ifExistsGiven = !args.ifExists.empty();
  if (!KeptRule(choices, args)) return false;
  // From here on an empty output means stdout. For one file every task gets the same path, which
  // ExportIntoOneFile replaces with a temporary one.
  std::vector<std::string> outputs =
      toDirectory ? OutputsInDirectory(args, *format)
                  : std::vector<std::string>(args.databases.size(), toStdout ? "" : args.output);
  std::vector<std::string> tables;
  if (oneFile) {
    // The style can be dereferenced because the parser lets through only as-is, lower and snake.
    tables = TablesInOneFile(
        args, *format, args.names.empty() ? host::NameStyle::kAsIs : *host::NameStyleFromName(args.names));
  }
  for (size_t i = 0; i < args.databases.size(); ++i) {
    host::ExportTask task;
    task.name = args.databases[i];
    task.output = outputs[i];
    // A table name is set only for several databases into one file, and RunExport tells that case
    // by it.
    if (oneFile) task.table = tables[i];
    tasks->push_back(std::move(task));
  }
  return true;
}

// The recovery report, replaced whole.
bool WriteReport(const std::string &path, const std::string &json) {
  host::AtomicOutput output;
  host::Error error;
  // The steps run in order and stop at the first failure, so Commit is reached only when every
  // byte was written; true lets it replace an earlier report.
  if (!output.Create(path, true, &error, host::AtomicOutput::Use::kStream) ||
      std::fwrite(json.data(), 1, json.size(), output.file()) != json.size() || !output.Commit(&error)) {
    // A short write fills in no error of its own, so one is made here; an error from Create or
    // Commit is kept.
    if (!error.failed()) error = host::MakeError(host::ErrorKind::kWriteFailed, "write failed");
    if (error.path.empty()) error.path = path;
    Complain(Sentence(error));
    return false;
  }
  return true;
}

// Several databases into one SQLite file, SQL script or workbook, one after another, a table each;
// atomic as a whole: the file takes its place only when every database is in it.
int ExportIntoOneFile(const host::FilterLibrary &library, const std::vector<host::ExportTask> &tasks,
                      host::ExportOptions options, const ExportArgs &args) {
  host::AtomicOutput output;
  host::Error error;
  // With --if-exists an SQLite file that is there is added to, not replaced. Giving fail counts as
  // well: the file is kept, and only a table that already exists is an error.
  bool intoExisting =
      options.format == host::Format::kSqlite && options.ifExists && host::IsRegularFile(args.output);
  // The existing file is copied and the tables go into the copy, so a failure halfway leaves the
  // user's file as it was. Without --force or that case, a file that exists makes Create fail.
  if (!output.Create(args.output, options.force || intoExisting, &error, host::AtomicOutput::Use::kPath) ||
      (intoExisting && !host::CopyFileTo(args.output, output.temporaryPath(), &error))) {
    // The error may name the temporary file, which means nothing to the user, so the path asked
    // for replaces it.
    error.path = args.output;
    Complain(Sentence(error));
    return kExitFailure;
  }
#if QADB_HAVE_XLSX
  // A workbook is written whole when closed: each database adds its sheets to the one open.
  host::XlsxWorkbook workbook;
  if (options.format == host::Format::kXlsx) {
    std::vector<std::string> sheets;
    for (const host::ExportTask &task : tasks) sheets.push_back(task.table);
    if (!workbook.Open(output.temporaryPath(), &error)) {
      error.path = args.output;
      Complain(Sentence(error));
      return kExitFailure;
    }
    // All sheet names are made known before the first database is written, while the workbook is
    // still empty.
    workbook.Reserve(sheets);
    // options is this function's own copy, so the pointer to the local workbook does not reach the
    // caller's.
    options.workbook = &workbook;
  }
#endif
  int status = 0;
  std::vector<std::pair<host::ExportOutcome, host::ExportTask>> written;
  // Each task is copied, since its output and inPlace are changed for this run only.
  for (host::ExportTask task : tasks) {
    // Every database goes into the same temporary file, one after another; inPlace tells ExportOne
    // to write there directly.
    task.output = output.temporaryPath();
    task.inPlace = true;
    host::ExportOutcome outcome = host::ExportOne(library, task, options);
    for (const std::string &warning : outcome.warnings) Complain("warning: " + warning);
    for (const std::string &damage : outcome.damage) Complain("damaged: " + damage);
    for (const std::string &line : outcome.recovery) Complain("recovery: " + line);
    // Returns without Commit, so the databases already written to the temporary file are given up
    // too and the output stays as it was.
    if (!outcome.ok) {
      if (outcome.error.path == task.output) outcome.error.path = args.output;
      Complain(Sentence(outcome.error));
      Complain(args.output + ": nothing written (one file holds all the databases or none)");
      return kExitFailure;
    }
    // Damage that was worked round does not stop the run: the file is still completed, and only
    // the exit status tells.
    if (!outcome.damage.empty() || outcome.recoveredAnything) status = kExitDamaged;
    task.output = args.output;
    written.emplace_back(std::move(outcome), std::move(task));
  }
#if QADB_HAVE_XLSX
  // Must come before Commit: the sheets reach the temporary file only on closing, so an earlier
  // commit would put an unfinished workbook in place.
  if (options.workbook != nullptr && !workbook.Close(&error)) {
    error.path = args.output;
    Complain(Sentence(error));
    Complain(args.output + ": nothing written (one file holds all the databases or none)");
    return kExitFailure;
  }
#endif
  if (!output.Commit(&error)) {
    error.path = args.output;
    Complain(Sentence(error));
    return kExitFailure;
  }
  // The success lines wait until the file is in place, as a failed commit would have made them
  // untrue.
  for (const auto &[outcome, task] : written) {
    if (args.verbose || (!args.quiet && host::Progress::StderrIsTerminal())) Complain(Written(outcome, task));
  }
  return status;
}

}  // namespace

// The options write straight into args when the line is parsed, so args must outlive both the app
// and its parsing.
CLI::App *AddExport(CLI::App &app, ExportArgs &args) {
  CLI::App *command = app.add_subcommand("export", "convert databases to " + FormatNames());
  command->add_option("databases", args.databases, "the database files (- for standard input)")
      ->required()
      ->check(FileNameValidator());
  command
      ->add_option("-o,--output", args.output,
                   "the output file (several databases into one " + SeveralTablesExtensions() +
                       " file: a table each), - for stdout, or a directory for one output per database "
                       "(default: stdout)")
      ->check(FileNameValidator());
  // Has no check here, since ChooseFormat looks the name up and words the complaint.
  command->add_option("--format", args.format,
                      FormatValues() + " (default: from the output's extension, else csv)");
  // The transform both checks the value and rewrites it to the spelling listed: Display is stored
  // as display, so RunExport can compare with ==. The other options with a fixed set of words work
  // the same way.
  command
      ->add_option("--values", args.values,
                   "stored: numbers, dates and times as typed values (the default); display: the "
                   "database's display text")
      ->transform(CLI::IsMember({"stored", "display"}, CLI::ignore_case));
  command
      ->add_option("--dialect", args.dialect, "for --format sql: sqlite (the default), postgresql or mysql")
      ->transform(CLI::IsMember({"sqlite", "postgresql", "mysql"}, CLI::ignore_case));
  command
      ->add_option("--empty-text", args.emptyText,
                   "with stored values, an empty text is null (no value, as an empty number or date: "
                   "nothing in CSV, null in JSON, NULL in SQL; the default), or empty: the empty text")
      ->transform(CLI::IsMember({"null", "empty"}, CLI::ignore_case));
  command
      ->add_option(
          "--if-exists", args.ifExists,
          std::string(host::FormatOf(host::Format::kSqlite).available()
                          ? "for sql and sqlite: what the script does (or the export, to an SQLite file "
                            "that is there)"
                          : "for sql: what the script does") +
              " where the table exists: fail (the default: an error before any row), replace "
              "(drop it and make it anew) or append (add the rows to its columns, in one transaction)")
      ->transform(CLI::IsMember({"fail", "replace", "append"}, CLI::ignore_case));
  command
      ->add_option("--names", args.names,
                   "for sql, sqlite and jsonl: the column names, and the table's from the file name, "
                   "as-is (the default), lower (ASCII letters in lower case) or snake (lower case, "
                   "words joined by _: \"Unit price\" is unit_price), so that queries need not quote them")
      ->transform(CLI::IsMember({"as-is", "lower", "snake"}, CLI::ignore_case));
  command->add_option("--delimiter", args.delimiter,
                      "for csv: the character between values (default ','; tab or \\t for a tab)");
  command
      ->add_option("--quote", args.quote,
                   "for csv: which values are quoted: minimal (those that must be; the default), all, "
                   "or nonnumeric (all but numbers)")
      ->transform(CLI::IsMember({"minimal", "all", "nonnumeric"}, CLI::ignore_case));
  // Held as an optional, so that --null with an empty text can be told from no --null at all.
  command->add_option("--null", args.null,
                      "for csv: the text of a cell with no value (default: nothing); a value that is this "
                      "text is quoted");
  command->add_flag("--crlf", args.crlf, "for csv: CRLF line ends (default: LF)");
  command->add_flag("--bom", args.bom,
                    "for csv: a UTF-8 byte-order mark first, so that Excel and LibreOffice read the "
                    "letters right");
  AddEncodingOption(*command, args.encoding);
  command->add_option("--table", args.table,
                      std::string(host::FormatOf(host::Format::kXlsx).available()
                                      ? "the SQL table's name, and the xlsx sheets'"
                                      : "the SQL table's name") +
                          " (default: the database's file name)");
  command->add_flag("--no-header", args.noHeader, "no header row (" + host::HeaderRowFormats() + ")");
  command->add_option("--limit", args.limit, "at most N records from each database (default: all)")
      ->check(CountValidator());
  command
      ->add_option("--columns", args.columns,
                   "only these columns, in this order: names (as qadb schema's column) or positions from 1, "
                   "separated by commas")
      ->delimiter(',');
  command->add_option("--offset", args.offset, "leave out the first N records (--limit counts from there)")
      ->check(CountValidator());
  // The range check keeps the number within 1 to 1024 before RunExport passes it on.
  command
      ->add_option("--buffer-kib", args.bufferKib,
                   "the filter's read buffer in KiB, 1 to " + std::to_string(kMaxBufferKib) +
                       " (host option 112; default: " + std::to_string(host::kStreamBufferKib) + ")")
      ->check(CLI::Range(1u, kMaxBufferKib));
  command
      ->add_option("-j,--jobs", args.jobs,
                   "threads: databases converted at once, or readers of one database (default, or 0: one per "
                   "CPU this process may use)")
      ->check(CountValidator());
  command->add_flag("--force", args.force, "replace outputs that exist");
  command->add_flag("--salvage", args.salvage,
                    "from a damaged database, write the records that are whole, name the others on "
                    "stderr and exit with status 3 (default: fail with status 1, no output)");
  command->add_flag("--recover", args.recover,
                    "also search what the block chain does not reach for record blocks of the database, "
                    "write every record found in file order with a last column qadb_recovered_at (the "
                    "block's byte position; empty for the records the chain reaches), report on stderr and "
                    "exit with status 3 when anything was recovered or skipped");
  command
      ->add_option(
          "--report", args.report,
          "with --recover: also write the report to FILE as JSON (an array, one object per database)")
      ->check(FileNameValidator());
  // Kept in a variable so that --verbose below can exclude it; the parser then refuses the two
  // together.
  auto *quiet = command->add_flag("-q,--quiet", args.quiet, "no progress bar, and no line on success");
  command
      ->add_flag("-v,--verbose", args.verbose,
                 "a line for each database written (records, fields, where to, how long), also when "
                 "stderr is not a terminal or the output is stdout (default: for files, on a terminal)")
      ->excludes(quiet);
  AddFilterOption(*command, args.filter);
  return command;
}

// Mistakes in the options are looked for first, then the filter is loaded, then every database is
// prepared, and only then is any output written. A bad database does not stop the others unless
// they share one file.
int RunExport(const ExportArgs &args) {
  host::Error error;
  // For auto this is the default page's transcoder: it answers whether the bytes pass unchanged,
  // and each task gets its own later.
  auto transcoder = EncodingFromOption(args.encoding, &error);
  if (!transcoder) {
    Complain(Sentence(error));
    return kExitUsage;
  }
  host::Format format = host::Format::kCsv;
  std::vector<host::ExportTask> planned;
  // Planned before the filter is loaded, so a usage mistake is reported even where the filter
  // cannot be found.
  if (!PlanTasks(args, transcoder->raw(), &format, &planned)) return kExitUsage;
  auto library = LoadFilter(args.filter);
  if (!library) return kExitFailure;
  // A large read buffer: the filter's own default (2 KiB) costs one read() per 2 KiB of input.
  if (!host::SetStreamBufferKib(args.bufferKib.value_or(host::kStreamBufferKib))) {
    Complain(library->path() + ": cannot set the filter's buffer size (host option 112 refused)");
    return kExitFailure;
  }

  host::ExportOptions options;
  options.format = format;
  options.header = !args.noHeader;
  options.limit = args.limit;
  options.offset = args.offset;
  options.columns = args.columns;
  options.table = args.table;
  options.force = args.force;
  options.salvage = args.salvage;
  options.recover = args.recover;
  if (!args.report.empty() && !args.recover) {
    Complain("--report is for --recover");
    return kExitUsage;
  }
  // Without the option the text is empty and so not "empty": empty texts become null, as the help
  // says.
  options.keepEmptyText = args.emptyText == "empty";
  if (!args.ifExists.empty()) options.ifExists = host::IfExistsFromName(args.ifExists);
  // value() cannot throw here, as the parser has cut the words down to those listed; for the
  // delimiter below, PlanTasks has done the checking.
  if (!args.names.empty()) options.names = host::NameStyleFromName(args.names).value();
  if (!args.delimiter.empty()) options.csv.delimiter = host::CsvDelimiterFromName(args.delimiter).value();
  if (!args.quote.empty()) options.csv.quote = host::CsvQuoteFromName(args.quote).value();
  options.csv.null = args.null;
  options.csv.crlf = args.crlf;
  options.csv.bom = args.bom;
  // A bare pointer: the transcoder belongs to this function and must live until the export is
  // over.
  options.transcoder = transcoder.get();
  // Anything but display, no option included, means stored values.
  options.values = args.values == "display" ? host::ValueMode::kDisplay : host::ValueMode::kStored;
  options.dialect = host::SqlDialectFromName(args.dialect.empty() ? "sqlite" : args.dialect).value();
  // 0, whether typed or left as the default, asks for one thread per usable CPU.
  unsigned jobs = args.jobs != 0 ? args.jobs : host::UsableCpus();
  bool progress = !args.quiet && host::Progress::StderrIsTerminal();

  // Several databases into one file: a table each (PlanTasks named them).
  bool oneFile = planned.size() > 1 && !planned[0].table.empty();
  // A database that cannot be prepared is named and left out; the others are still converted.
  int status = 0;
  // Held until the function returns, so that what Prepare set up for a database, standard input
  // included, is still there while it is exported.
  std::vector<host::DatabaseSource> sources;
  std::vector<host::ExportTask> tasks;
  std::vector<std::unique_ptr<host::ByteTranscoder>> chosen;  // --encoding auto: each database's own
  // Only databases that pass every check are moved into tasks, so tasks can be shorter than
  // planned; the results below are matched with tasks.
  for (host::ExportTask &task : planned) {
    host::DatabaseSource source;
    if (!source.Prepare(task.name, &error)) {
      error.path = task.name;
      Complain(Sentence(error));
      status = kExitFailure;
      continue;
    }
    // Checked before anything is written, since --force would replace the database with its own
    // conversion; by the prepared path, so standard input redirected from the output counts too.
    if (host::IsSameFile(source.path(), task.output)) {
      Complain(task.name + ": the output " + (task.output.empty() ? "(standard output)" : task.output) +
               " is this database itself");
      status = kExitFailure;
      continue;
    }
    task.input = source.path();
    // The page is chosen for each database by itself, in a reading of its own ahead of the export,
    // so two databases in one run may get different pages.
    if (IsAutoEncoding(args.encoding)) {
      std::string encoding;
      bool unclear = false;
      if (!ChooseEncoding(*library, task.input, &encoding, &unclear, &error)) {
        error.path = task.name;
        Complain(Sentence(error));
        status = kExitFailure;
        continue;
      }
      // Only a warning: the default page is used and the status does not change.
      if (unclear) {
        Complain("warning: " + task.name +
                 ": --encoding auto: no code page reads its text clearly best, so " + encoding +
                 " (qadb info shows how each reads it)");
      }
      chosen.push_back(host::ByteTranscoder::Create(encoding, &error));
      // The pointer stays good while chosen grows, because only the unique_ptrs move and not the
      // transcoders they own.
      task.transcoder = chosen.back().get();
    }
    sources.push_back(std::move(source));
    tasks.push_back(std::move(task));
  }
  if (oneFile) {
    // One database that could not be prepared stops them all, before the output file is touched,
    // as a file with a table left out would look complete.
    if (status != 0) {
      Complain(args.output +
               ": nothing written, since a database could not be read (one file holds all or none)");
      return status;
    }
    // Runs the databases one at a time, so --jobs does not spread them over threads here.
    return ExportIntoOneFile(*library, tasks, options, args);
  }
  // Outcomes come back in the order of the tasks, which the loop below relies on when it pairs
  // them by index.
  std::vector<host::ExportOutcome> outcomes = host::ExportAll(*library, tasks, options, jobs, progress);
  std::string report;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    const host::ExportOutcome &outcome = outcomes[i];
    for (const std::string &warning : outcome.warnings) Complain("warning: " + warning);
    for (const std::string &damage : outcome.damage) Complain("damaged: " + damage);
    for (const std::string &line : outcome.recovery) Complain("recovery: " + line);
    // Builds a JSON array by hand: the first object is preceded by "[" and each later one by a
    // comma, and the closing bracket is added when the report is written.
    if (!outcome.recoveryJson.empty()) report += (report.empty() ? "[\n" : ",\n") + outcome.recoveryJson;
    if (!outcome.ok) {
      Complain(Sentence(outcome.error));
      status = kExitFailure;
      continue;
    }
    // A failure outranks damage whatever the order: it overwrites the damaged status above, while
    // damage is noted only if nothing has gone wrong so far.
    if ((!outcome.damage.empty() || outcome.recoveredAnything) && status == 0) status = kExitDamaged;
    // Not after data on stdout, which is the terminal or a pipe that the line would only get in
    // the way of, unless asked.
    bool toFile = !tasks[i].output.empty();
    if (args.verbose || (toFile && !args.quiet && host::Progress::StderrIsTerminal()))
      Complain(Written(outcome, tasks[i]));
  }
  // Written even when some databases failed, with "[]" if there was nothing to report. If the
  // report itself cannot be written the run counts as failed, even where the status was only
  // damaged.
  if (!args.report.empty() && !WriteReport(args.report, report.empty() ? "[]\n" : report + "\n]\n"))
    status = kExitFailure;
  return status;
}

}  // namespace qadb::cli
