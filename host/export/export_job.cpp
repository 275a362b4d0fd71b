#include "host/export/export_job.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "host/database/display_words.h"
#include "host/database/file_io.h"
#include "host/export/damaged_rows.h"
#include "host/export/parallel_export.h"
#include "host/export/recovery_report.h"
#include "host/filter/database_reader.h"
#include "host/filter/recovered_reading.h"
#include "host/platform/atomic_output.h"
#include "host/platform/system_error.h"
#include "host/values/stored_values.h"
#include "host/values/value_check.h"
#include "host/writers/column_names.h"
#include "host/writers/csv_writer.h"
#include "host/writers/jsonl_writer.h"
#include "host/writers/output_buffer.h"
#include "host/writers/sql_writer.h"
#include "host/writers/text_columns.h"
#include "host/writers/tsv_writer.h"
#include "host/writers/writer_feed.h"
#if QADB_HAVE_SQLITE
#include "host/writers/sqlite_writer.h"
#endif
#if QADB_HAVE_XLSX
#include "host/writers/xlsx_writer.h"
#endif

namespace qadb::host {
namespace {

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

struct FormatName {
  Format format;
  const char *name;
  const char *extension;
};

constexpr FormatName kFormats[] = {
    {Format::kCsv, "csv", ".csv"},       {Format::kTsv, "tsv", ".tsv"},
    {Format::kJsonl, "jsonl", ".jsonl"}, {Format::kSqlite, "sqlite", ".sqlite"},
    {Format::kXlsx, "xlsx", ".xlsx"},    {Format::kSql, "sql", ".sql"}};

std::string Lowercase(const std::string &text) {
  std::string lower = text;
  for (char &c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

bool EndsWith(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The writer's feed, with what the export adds to the layout (stored values or display text, the
// display settings, the columns kept as text), reporting each row written to the progress line.
class ExportConsumer : public WriterFeed {
 public:
  ExportConsumer(TableWriter &writer, const ExportOptions &options, const DatabaseSchema &schema,
                 const std::vector<Field> *textColumns, Progress *progress, size_t job)
      : WriterFeed(writer, options.transcoder, options.limit),
        options_(options),
        schema_(schema),
        textColumns_(textColumns),
        progress_(progress),
        job_(job) {}

 private:
  void CompleteLayout(TableLayout &layout) override {
    layout.storedValues = options_.values == ValueMode::kStored;
    layout.settings = schema_.settings;
    layout.currencySymbol = CurrencySymbol(schema_.settings, *options_.transcoder);
    if (TakesNameStyle(options_.format)) layout.columns = StyledColumnNames(options_.names, layout.columns);
    for (size_t i = 0; textColumns_ != nullptr && i < layout.fields.size() && i < textColumns_->size(); ++i) {
      layout.fields[i].textValues = (*textColumns_)[i].textValues;
      layout.fields[i].extent = (*textColumns_)[i].extent;
    }
  }
  void RowWritten(uint32_t blockPos) override {
    if (progress_ != nullptr) progress_->Update(job_, blockPos, rows());
  }

  const ExportOptions &options_;
  const DatabaseSchema &schema_;
  const std::vector<Field> *textColumns_;
  Progress *progress_;
  size_t job_;
};

std::unique_ptr<TableWriter> MakeWriter(const ExportOptions &options, const std::string &table,
                                        OutputBuffer *text, const std::string &path) {
  switch (options.format) {
    case Format::kCsv:
      return std::make_unique<CsvWriter>(*text, options.header, options.csv);
    case Format::kTsv:
      return std::make_unique<TsvWriter>(*text, options.header);
    case Format::kJsonl:
      return std::make_unique<JsonlWriter>(*text);
    case Format::kSqlite:
#if QADB_HAVE_SQLITE
      return std::make_unique<SqliteWriter>(path, table);
#else
      break;
#endif
    case Format::kXlsx: {
#if QADB_HAVE_XLSX
      auto xlsx = std::make_unique<XlsxWriter>(path, options.header);
      xlsx->SetSheetName(table);
      return xlsx;
#else
      break;
#endif
    }
    case Format::kSql: {
      auto sql = std::make_unique<SqlWriter>(*text, options.dialect, table);
      sql->SetIfExists(options.ifExists.value_or(IfExists::kFail));
      return sql;
    }
  }
  (void)table;
  (void)path;
  return nullptr;
}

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

// "write failed", with the system's reason when there is one.
std::string WriteFailed(int errorNumber) {
  return errorNumber != 0 ? "write failed: " + SystemErrorText(errorNumber) : "write failed";
}

const char *FinishingPhase(Format format) {
  switch (format) {
    case Format::kXlsx:
      return "closing xlsx";
    case Format::kSqlite:
      return "committing SQLite";
    default:
      return "finishing";
  }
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

std::optional<Format> FormatFromName(const std::string &anyCase) {
  std::string name = Lowercase(anyCase);
  for (const FormatName &f : kFormats) {
    if (name == f.name) return f.format;
  }
  return std::nullopt;
}

std::optional<Format> FormatFromPath(const std::string &anyCase) {
  std::string path = Lowercase(anyCase);
  for (const FormatName &f : kFormats) {
    if (EndsWith(path, f.extension)) return f.format;
  }
  if (EndsWith(path, ".ndjson")) return Format::kJsonl;
  if (EndsWith(path, ".db") || EndsWith(path, ".sqlite3")) return Format::kSqlite;
  return std::nullopt;
}

std::vector<std::string> FormatNames() {
  std::vector<std::string> names;
  for (const FormatName &f : kFormats) names.push_back(f.name);
  return names;
}

const char *FormatExtension(Format format) {
  for (const FormatName &f : kFormats) {
    if (f.format == format) return f.extension;
  }
  return "";
}

bool FormatAvailable(Format format, Error *why) {
#if !QADB_HAVE_SQLITE
  if (format == Format::kSqlite) {
    *why = MakeError(ErrorKind::kUnsupported,
                     "sqlite files cannot be written by this build of qadb (it has no SQLite library)");
    return false;
  }
#endif
#if !QADB_HAVE_XLSX
  if (format == Format::kXlsx) {
    *why = MakeError(ErrorKind::kUnsupported,
                     "xlsx files cannot be written by this build of qadb (it has no xlsx library)");
    return false;
  }
#endif
  (void)format;
  (void)why;
  return true;
}

bool TakesNameStyle(Format format) {
  return format == Format::kSql || format == Format::kSqlite || format == Format::kJsonl;
}

bool IsTextFormat(Format format) { return format != Format::kSqlite && format != Format::kXlsx; }

bool HasHeaderRow(Format format) {
  return format == Format::kCsv || format == Format::kTsv || format == Format::kXlsx;
}

const char *HeaderRowFormats() { return QADB_HAVE_XLSX ? "csv, tsv and xlsx" : "csv and tsv"; }

bool NeedsUtf8(Format format) {
  return format == Format::kJsonl || format == Format::kXlsx || format == Format::kSql;
}

std::string TableNameFor(const std::string &input) {
  if (input == "-") return "stdin";
  size_t slash = input.find_last_of(kPathSeparators);
  std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "records" : name;
}

std::unique_ptr<TableWriter> MakeTableWriter(const ExportOptions &options, const std::string &table,
                                             OutputBuffer *text, const std::string &path) {
  return MakeWriter(options, table, text, path);
}

std::unique_ptr<TableConsumer> MakeExportConsumer(TableWriter &writer, const ExportOptions &options,
                                                  const DatabaseSchema &schema) {
  return std::make_unique<ExportConsumer>(writer, options, schema, nullptr, nullptr, 0);
}

ExportOutcome ExportOne(const FilterLibrary &library, const ExportTask &task, const ExportOptions &given,
                        Progress *progress, size_t job, unsigned readers, const SplitSettings &split) {
  auto started = std::chrono::steady_clock::now();
  ExportOptions options = given;
  if (task.transcoder != nullptr) options.transcoder = task.transcoder;
  ExportOutcome outcome;
  const std::string &in = task.name.empty() ? task.input : task.name;
  const std::string &out = task.output;
  std::string table = options.table.empty() ? TableNameFor(in) : options.table;
  if (options.table.empty() && TakesNameStyle(options.format)) table = StyledName(options.names, table);
  if (table.empty()) table = "records";
  if (!FormatAvailable(options.format, &outcome.error)) return outcome;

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
  TypedValueCheck valueCheck(reader.schema());
  reader.SetValueCheck(&valueCheck);
  if (!out.empty()) {
    AtomicOutput::Use use =
        IsTextFormat(options.format) ? AtomicOutput::Use::kStream : AtomicOutput::Use::kPath;
    if (!output.Create(out, options.force, &error, use)) {
      outcome.error = About(error, out);
      return outcome;
    }
    if (IsTextFormat(options.format)) text = std::make_unique<OutputBuffer>(output.file());
  } else {
    text = std::make_unique<OutputBuffer>(stdout);
    if (StdoutIsTerminal()) text->ShowControlsEscaped();  // for a person to read, not a program
  }
  std::unique_ptr<TableWriter> writer = MakeWriter(options, table, text.get(), output.temporaryPath());
  auto consumer = std::make_unique<ExportConsumer>(*writer, options, reader.schema(),
                                                   scan ? &textColumns : nullptr, progress, job);
  // A damaged record left out (--salvage) is left out before its values are looked at, so no
  // warning names a record that was not written; the records after it keep their numbers.
  StoredValues values(consumer.get());
  values.KeepEmptyText(options.keepEmptyText);
  DamagedRowsLeftOut salvaged(stored ? static_cast<TableConsumer &>(values) : *consumer);
  if (stored) salvaged.WhenLeftOut([&values](uint64_t next) { values.StartAtRecord(next); });
  // With recovery the map's records are read, the damaged ones never among them, and marked.
  RecoveredMark marked(stored ? static_cast<TableConsumer &>(values) : *consumer);
  reader.SetConsumer(options.recover ? static_cast<TableConsumer *>(&marked) : &salvaged);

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
  if (!consumer->began()) {
    outcome.error = WriterFailure(*writer, "cannot write", where);
    return outcome;
  }
  // A database of some size, to CSV, TSV or JSON Lines, may be read by several filter instances.
  // To a file, the chain is checked by the walk that finds their ranges while they read (the
  // output is not committed when the check fails); else it is checked first, and only a whole
  // database is split.
  uint32_t first = reader.SaveData().recordBlockPos;
  // No more readers than the file has ranges for.
  uint64_t rangesAtMost = reader.fileSize() / split.rangeBytes + 1;
  if (readers > rangesAtMost) readers = static_cast<unsigned>(rangesAtMost);
  bool splits = readers > 1 && text != nullptr && !options.recover &&
                ParallelExportFits(options, reader.fileSize(), split);
  bool overlapped = splits && !out.empty() && !options.salvage;
  std::vector<RecordRange> ranges;
  ChainReport chain;
  auto damaged = [&] {
    if (chain.whole() || options.salvage || options.recover) return false;
    const Damage &front = chain.damage.front();
    outcome.error = About(
        MakeError(front.beyondChain ? ErrorKind::kChainEndsEarly : ErrorKind::kDamaged, front.what), in);
    outcome.error.record = front.record;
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
  bool whole = leftOut.empty();
  salvaged.LeaveOut(std::move(leftOut));
  RecoveryMap map;
  if (options.recover) {
    map = reader.MapRecovery(chain);
    if (readFailed()) return outcome;
    marked.SetMap(&map);
    for (const std::string &line : RecoveryLines(map)) outcome.recovery.push_back(in + ": " + line);
    outcome.recoveryJson = RecoveryJson(in, map, chain);
    outcome.recoveredAnything = RecoveryFoundAnything(map) || !chain.whole();
  }
  ParallelReading parallel;
  if (options.recover) {
    if (!options.limit || *options.limit > 0) ReadMappedRecords(reader, map, marked);
  } else if (overlapped || (splits && chain.whole())) {
    if (!text->Flush()) {
      outcome.error =
          About(MakeError(ErrorKind::kWriteFailed, WriteFailed(text->errorNumber()), text->errorNumber()), where);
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
    parallel = ReadRecordsInParallel(library, task.input, in, options, table, readers, findRanges,
                                     out.empty() ? stdout : output.file(), stored ? &values : nullptr,
                                     progress, job);
    if (readFailed() || damaged()) return outcome;
    if (!parallel.ok) {
      outcome.error = parallel.error.failed() ? parallel.error
                                              : About(MakeError(ErrorKind::kWriteFailed,
                                                                WriteFailed(parallel.writeError), parallel.writeError),
                                                      where);
      return outcome;
    }
  } else if (!options.limit || *options.limit > 0) {
    // No row to leave out: the cells go on without that step.
    if (whole) reader.SetConsumer(stored ? static_cast<TableConsumer *>(&values) : consumer.get());
    reader.ReadRecords();
  }
  if (readFailed()) return outcome;
  // The reading is done; what is left can take long for a workbook or a database, so the
  // progress line says what it is.
  if (progress != nullptr) progress->SetPhase(job, FinishingPhase(options.format));
  if (consumer->failed() || !writer->Finish()) {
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
#if QADB_HAVE_XLSX
  if (auto *xlsx = dynamic_cast<XlsxWriter *>(writer.get()); xlsx != nullptr && xlsx->cutCells() > 0) {
    outcome.warnings.push_back(where + ": " + Plural(xlsx->cutCells(), "cell was", "cells were") +
                               " cut to " + std::to_string(kCellCharacters) +
                               " characters, the most a spreadsheet cell holds");
  }
  if (auto *xlsx = dynamic_cast<XlsxWriter *>(writer.get()); xlsx != nullptr && xlsx->droppedNuls() > 0) {
    outcome.warnings.push_back(where + ": " + Plural(xlsx->droppedNuls(), "cell held", "cells held") +
                               " a NUL byte, which a spreadsheet cell cannot hold; written without it");
  }
#endif
  if (stored) {
    for (const std::string &warning : values.Warnings(consumer->columns()))
      outcome.warnings.push_back(in + ": " + warning);
    for (size_t i = 0; i < tooLong.size() && i < consumer->columns().size(); ++i) {
      if (tooLong[i])
        outcome.warnings.push_back(in + ": " + TooLongWarning(options.dialect, consumer->columns()[i]));
    }
  }
  uint64_t dropped = reader.sink().droppedCells() + parallel.droppedCells;
  if (dropped > 0)
    outcome.warnings.push_back(in + ": " + Plural(dropped, "cell", "cells") +
                               " beyond the field list dropped");
  outcome.rows = consumer->rows() + parallel.rows;
  outcome.fields = consumer->columns().size();
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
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
