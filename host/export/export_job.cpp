#include "host/export/export_job.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "host/database/display_words.h"
#include "host/database/file_io.h"
#include "host/export/export_pipeline.h"
#include "host/export/parallel_export.h"
#include "host/filter/database_reader.h"
#include "host/platform/atomic_output.h"
#include "host/platform/system_error.h"
#include "host/values/stored_values.h"
#include "host/writers/column_names.h"
#include "host/writers/output_buffer.h"
#include "host/writers/text_columns.h"
#include "host/writers/writer_feed.h"

namespace qadb::host {
namespace {

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

// A first reading for the SQL outputs, whose typed columns cannot hold a text: the fields, each
// marked when it must be a text column, and which columns hold numbers too long for the dialect.
bool FindTextColumns(const FilterLibrary &library, const std::string &input, const ExportOptions &options,
                     std::vector<Field> *fields, std::vector<bool> *tooLong, Error *error) {
  DatabaseReader reader(library);
  if (!reader.Open(input, error, ValueMode::kStored)) return false;
  TextColumnScan scan(options.dialect, options.limit);
  StoredValues values(&scan);
  values.KeepEmptyText(options.keepEmptyText);
  reader.SetConsumer(&values);
  reader.ReadFields();
  if (!options.limit || *options.limit > 0) reader.ReadRecords();
  *fields = scan.fields();
  scan.MarkTextColumns(values.doubts(), fields);
  *tooLong = scan.tooLong();
  return true;
}

std::string Plural(uint64_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The error, about the file as the task names it.
Error About(Error error, const std::string &path) {
  error.path = path;
  return error;
}

// A writer's failure, or what is said when it gave none.
Error WriterFailure(const TableWriter &writer, const char *otherwise, const std::string &where) {
  return About(writer.error().failed() ? writer.error() : MakeError(ErrorKind::kWriteFailed, otherwise),
               where);
}

}  // namespace

BrokenRule FirstBrokenRule(const ExportChoices &request) {
  const FormatEntry &format = FormatOf(request.format);
  if (!format.available()) return BrokenRule::kUnavailable;
  if (request.toStdout && !format.text) return BrokenRule::kNeedsFile;
  if (request.dialectGiven && request.format != Format::kSql) return BrokenRule::kDialectNotSql;
  if (!request.header && !format.headerRow) return BrokenRule::kNoHeaderRow;
  if (request.rawBytes && format.utf8Only) return BrokenRule::kRawNotUtf8;
  return BrokenRule::kNone;
}

std::string TableNameFor(const std::string &input) {
  if (input == "-") return "stdin";
  size_t slash = input.find_last_of(kPathSeparators);
  std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "records" : name;
}

ExportOutcome ExportOne(const FilterLibrary &library, const ExportTask &task, const ExportOptions &given,
                        Progress *progress, size_t job, unsigned readers, const SplitSettings &split) {
  ExportOptions options = given;
  if (task.transcoder != nullptr) options.transcoder = task.transcoder;
  ExportOutcome outcome;
  const std::string &in = task.name.empty() ? task.input : task.name;
  const std::string &out = task.output;
  std::string table = options.table.empty() ? TableNameFor(in) : options.table;
  const FormatEntry &format = FormatOf(options.format);
  if (!format.available()) {
    outcome.error = MakeError(ErrorKind::kUnsupported, UnavailableReason(format));
    return outcome;
  }

  AtomicOutput output;
  std::unique_ptr<OutputBuffer> text;
  DatabaseReader reader(library);
  Error error;
  bool stored = options.values == ValueMode::kStored;
  std::vector<Field> textColumns;
  std::vector<bool> tooLong;
  // SQLite too: a numeric affinity would turn a value kept as text ("1e5", " 7") into a number.
  bool scan = stored && (options.format == Format::kSql || options.format == Format::kSqlite);
  if (scan && !FindTextColumns(library, task.input, options, &textColumns, &tooLong, &error)) {
    outcome.error = About(error, in);
    return outcome;
  }
  if (!reader.Open(task.input, &error, options.values)) {
    outcome.error = About(error, in);
    return outcome;
  }
  if (!out.empty()) {
    AtomicOutput::Use use = format.text ? AtomicOutput::Use::kStream : AtomicOutput::Use::kPath;
    if (!output.Create(out, options.force, &error, use)) {
      outcome.error = About(error, out);
      return outcome;
    }
    if (format.text) text = std::make_unique<OutputBuffer>(output.file());
  } else {
    text = std::make_unique<OutputBuffer>(stdout);
    if (StdoutIsTerminal()) text->ShowControlsEscaped();  // for a person to read, not a program
  }
  std::unique_ptr<TableWriter> writer = MakeExportWriter(options, table, text.get(), output.temporaryPath());
  ExportPipeline pipeline(*writer, options, reader.schema(), {scan ? &textColumns : nullptr, progress, job});
  reader.SetConsumer(&pipeline.input());

  reader.ReadFields();
  auto readFailed = [&] {
    if (!reader.readError().failed()) return false;
    outcome.error = About(reader.readError(), in);
    return true;
  };
  if (readFailed()) return outcome;
  if (reader.sink().fields().empty()) {
    outcome.error = About(
        MakeError(ErrorKind::kNoFields, "the database has no fields, so there is nothing to export"), in);
    return outcome;
  }
  const std::string &where = out.empty() ? std::string("stdout") : out;
  if (!pipeline.feed().began()) {
    outcome.error = WriterFailure(*writer, "cannot write", where);
    return outcome;
  }
  // A database of some size, to CSV, TSV or JSON Lines, may be read by several filter instances.
  // To a file, the chain is checked by the walk that finds their ranges while they read (the
  // output is not committed when the check fails); else it is checked first, and only a whole
  // database is split.
  uint32_t first = reader.SaveData().recordBlockPos;
  bool splits = readers > 1 && text != nullptr && ParallelExportFits(options, reader.fileSize(), split);
  bool overlapped = splits && !out.empty() && !options.salvage;
  std::vector<RecordRange> ranges;
  ChainReport chain;
  auto damaged = [&] {
    if (chain.whole() || options.salvage) return false;
    outcome.error = About(MakeError(ErrorKind::kDamaged, chain.damage.front().what), in);
    outcome.error.record = chain.damage.front().record;
    return true;
  };
  if (!overlapped) {
    RangeSplit collect(first, split.rangeBytes, [&](const RecordRange &range) { ranges.push_back(range); });
    chain = splits ? reader.CheckChain([&](uint32_t pos, bool skips) { collect.Record(pos, skips); })
                   : reader.CheckChain();
    collect.End();
    if (readFailed() || damaged()) return outcome;
  }
  std::vector<uint64_t> leftOut;
  for (const Damage &damage : chain.damage) {
    if (damage.delivered) leftOut.push_back(damage.record);
    outcome.damage.push_back(in + ": " + damage.what + (damage.delivered ? ", left out" : ""));
  }
  pipeline.LeaveOut(std::move(leftOut));
  ParallelReading parallel;
  if (overlapped || (splits && chain.whole())) {
    if (!text->Flush()) {
      outcome.error = About(MakeError(ErrorKind::kWriteFailed, "write failed", text->errorNumber()), where);
      return outcome;
    }
    RangeSource findRanges = [&](const std::function<void(const RecordRange &)> &publish) {
      if (!overlapped) {
        for (const RecordRange &range : ranges) publish(range);
        return true;
      }
      RangeSplit walk(first, split.rangeBytes, publish);
      chain = reader.CheckChain([&](uint32_t pos, bool skips) { walk.Record(pos, skips); });
      walk.End();
      return chain.whole() && !reader.readError().failed();
    };
    parallel =
        ReadRecordsInParallel({library, task.input, in, options, table, readers, findRanges,
                               out.empty() ? stdout : output.file(), pipeline.values(), progress, job});
    if (readFailed() || damaged()) return outcome;
    if (!parallel.ok) {
      outcome.error = parallel.error.failed()
                          ? parallel.error
                          : About(MakeError(ErrorKind::kWriteFailed, "write failed"), where);
      return outcome;
    }
  } else if (!options.limit || *options.limit > 0) {
    reader.SetConsumer(&pipeline.input());
    reader.ReadRecords();
  }
  if (readFailed()) return outcome;
  // The reading is done; what is left can take long for a workbook or a database, so the
  // progress line says what it is.
  if (progress != nullptr) progress->SetPhase(job, format.finishing);
  const WriterFeed &feed = pipeline.feed();
  if (feed.failed() || !writer->Finish()) {
    outcome.error = WriterFailure(*writer, "write failed", where);
    if (text != nullptr && text->errorNumber() != 0) {
      outcome.error.detail = "write failed: " + SystemErrorText(text->errorNumber());
      outcome.error.errorNumber = text->errorNumber();
    }
    return outcome;
  }
  if (!out.empty() && !output.Commit(&error)) {
    outcome.error = About(error, out);
    return outcome;
  }
  if (progress != nullptr) progress->Finish(job);
  for (const std::string &warning : writer->Warnings()) outcome.warnings.push_back(where + ": " + warning);
  if (const StoredValues *values = pipeline.values()) {
    for (const std::string &warning : values->Warnings(feed.columns()))
      outcome.warnings.push_back(in + ": " + warning);
    for (size_t i = 0; i < tooLong.size() && i < feed.columns().size(); ++i) {
      if (tooLong[i])
        outcome.warnings.push_back(in + ": " + TooLongWarning(options.dialect, feed.columns()[i]));
    }
  }
  uint64_t dropped = reader.sink().droppedCells() + parallel.droppedCells;
  if (dropped > 0)
    outcome.warnings.push_back(in + ": " + Plural(dropped, "cell", "cells") +
                               " beyond the field list dropped");
  outcome.rows = feed.rows() + parallel.rows;
  outcome.ok = true;
  return outcome;
}

std::vector<ExportOutcome> ExportAll(const FilterLibrary &library, const std::vector<ExportTask> &tasks,
                                     const ExportOptions &options, unsigned jobs, bool showProgress) {
  std::vector<uint64_t> sizes;
  for (const ExportTask &task : tasks) {
    FileIo probe;
    Error ignored;
    sizes.push_back(probe.Open(task.input, &ignored) ? probe.size() : 0);
  }
  std::vector<ExportOutcome> outcomes(tasks.size());
  {
    Progress progress(showProgress, sizes);
    std::atomic<size_t> next{0};
    auto work = [&] {
      for (size_t i = next++; i < tasks.size(); i = next++) {
        outcomes[i] = ExportOne(library, tasks[i], options, &progress, i);
      }
    };
    unsigned threads = jobs < 1 ? 1 : jobs;
    // One database and several threads: its records may be read by several filter instances.
    if (tasks.size() == 1) {
      outcomes[0] = ExportOne(library, tasks[0], options, &progress, 0, threads);
      return outcomes;
    }
    if (threads > tasks.size()) threads = static_cast<unsigned>(tasks.size());
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread &thread : pool) thread.join();
  }
  return outcomes;
}

}  // namespace qadb::host
