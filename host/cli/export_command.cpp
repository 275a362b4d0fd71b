// qadb export: one database or several, to CSV, TSV, JSON Lines, SQLite or xlsx.
#include <set>
#include <thread>

#include "host/cli/commands.h"
#include "host/cli/filter_loading.h"
#include "host/export/export_job.h"
#include "host/output/atomic_output.h"

namespace qadb::cli {
namespace {

// The largest stream buffer the filter is offered (option 112, KiB).
constexpr uint32_t kMaxBufferKib = 65536;
constexpr uint32_t kDefaultExportBufferKib = 64;

std::string JoinPath(const std::string &directory, const std::string &name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// Decides the format and every task's output; false after a usage complaint.
bool PlanTasks(const ExportArgs &args, host::Format *format, std::vector<host::ExportTask> *tasks) {
  bool toDirectory = !args.output.empty() && host::IsDirectory(args.output);
  if (args.databases.size() > 1 && !toDirectory) {
    Complain(args.output.empty() ? "several databases need -o DIRECTORY, one output each"
                                 : args.output + ": several databases need -o to name an existing directory");
    return false;
  }
  if (!args.format.empty()) {
    auto named = host::FormatFromName(args.format);
    if (!named) {
      Complain("unknown format '" + args.format + "' (csv, tsv, jsonl, sqlite, xlsx or sql)");
      return false;
    }
    *format = *named;
  } else if (!args.output.empty() && !toDirectory) {
    auto fromPath = host::FormatFromPath(args.output);
    if (!fromPath) {
      Complain(args.output + ": cannot tell the format from the name; use --format");
      return false;
    }
    *format = *fromPath;
  } else {
    *format = host::Format::kCsv;
  }
  if (args.output.empty() && !host::IsTextFormat(*format)) {
    Complain(std::string(host::FormatExtension(*format) + 1) +
             " output needs -o FILE (it cannot go to stdout)");
    return false;
  }
  if (!args.dialect.empty() && *format != host::Format::kSql) {
    Complain("--dialect is for --format sql");
    return false;
  }
  if (args.encoding == "raw" &&
      (*format == host::Format::kJsonl || *format == host::Format::kXlsx || *format == host::Format::kSql)) {
    Complain("--encoding raw cannot be used with " + std::string(host::FormatExtension(*format) + 1) +
             ", which must be UTF-8; name the database's code page instead");
    return false;
  }
  std::set<std::string> outputs;
  for (const std::string &database : args.databases) {
    host::ExportTask task;
    task.input = database;
    if (toDirectory) {
      task.output = JoinPath(args.output, host::TableNameFor(database) + host::FormatExtension(*format));
    } else {
      task.output = args.output;
    }
    if (!task.output.empty() && !outputs.insert(task.output).second) {
      Complain(task.output + ": two databases would write this output; export them separately");
      return false;
    }
    tasks->push_back(std::move(task));
  }
  return true;
}

}  // namespace

CLI::App *AddExport(CLI::App &app, ExportArgs &args) {
  CLI::App *command =
      app.add_subcommand("export", "convert databases to CSV, TSV, JSON Lines, SQLite, xlsx or SQL");
  command->add_option("databases", args.databases, "the database files")->required();
  command->add_option("-o,--output", args.output,
                      "the output file, or a directory for one output per database (default: stdout)");
  command->add_option("--format", args.format,
                      "csv, tsv, jsonl, sqlite, xlsx or sql (default: from the output's extension, else csv)");
  command->add_option("--values", args.values,
                      "stored: numbers, dates and times as typed values (the default); display: the "
                      "database's display text")
      ->check(CLI::IsMember({"stored", "display"}));
  command->add_option("--dialect", args.dialect, "for --format sql: sqlite (the default), postgresql or mysql")
      ->check(CLI::IsMember({"sqlite", "postgresql", "mysql"}));
  AddEncodingOption(*command, args.encoding);
  command->add_option("--table", args.table, "the SQL table's name (default: the database's file name)");
  command->add_flag("--no-header", args.noHeader, "no header row (csv, tsv, xlsx)");
  command->add_option("--limit", args.limit, "at most N records from each database");
  command
      ->add_option("--buffer-kib", args.bufferKib,
                   "the filter's read buffer in KiB (host option 112; default: 64)")
      ->check(CLI::Range(1u, kMaxBufferKib));
  command->add_option(
      "-j,--jobs", args.jobs,
      "threads: databases converted at once, or readers of one database (default: one per core)");
  command->add_flag("--force", args.force, "replace outputs that exist");
  command->add_flag("--salvage", args.salvage,
                    "from a damaged database, write the records that are whole, name the others on "
                    "stderr and exit with status 3 (default: fail with status 1, no output)");
  command->add_flag("-q,--quiet", args.quiet, "no progress bar");
  AddFilterOption(*command, args.filter);
  return command;
}

int RunExport(const ExportArgs &args) {
  host::Format format = host::Format::kCsv;
  std::vector<host::ExportTask> tasks;
  if (!PlanTasks(args, &format, &tasks)) return kExitUsage;
  std::string error;
  auto transcoder = host::ByteTranscoder::Create(args.encoding, &error);
  if (!transcoder) {
    Complain(error);
    return kExitUsage;
  }
  auto library = LoadFilter(args.filter);
  if (!library) return kExitFailure;
  // A large read buffer: the filter's own default (2 KiB) costs one read() per 2 KiB of input.
  if (!host::SetStreamBufferKib(args.bufferKib.value_or(kDefaultExportBufferKib))) {
    Complain("cannot set the filter's buffer size");
    return kExitFailure;
  }

  host::ExportOptions options;
  options.format = format;
  options.header = !args.noHeader;
  options.limit = args.limit;
  options.table = args.table;
  options.force = args.force;
  options.salvage = args.salvage;
  options.transcoder = transcoder.get();
  options.values = args.values == "display" ? host::ValueMode::kDisplay : host::ValueMode::kStored;
  options.dialect = host::SqlDialectFromName(args.dialect.empty() ? "sqlite" : args.dialect).value();
  unsigned jobs = args.jobs != 0 ? args.jobs : std::max(1u, std::thread::hardware_concurrency());
  bool progress = !args.quiet && host::Progress::StderrIsTerminal();

  int status = 0;
  for (const host::ExportOutcome &outcome : host::ExportAll(*library, tasks, options, jobs, progress)) {
    for (const std::string &warning : outcome.warnings) Complain("warning: " + warning);
    for (const std::string &damage : outcome.damage) Complain("damaged: " + damage);
    if (!outcome.ok) {
      Complain(outcome.error);
      status = kExitFailure;
    } else if (!outcome.damage.empty() && status == 0) {
      status = kExitDamaged;
    }
  }
  return status;
}

}  // namespace qadb::cli
