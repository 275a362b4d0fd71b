#include "host/export/export_job.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "host/database/display_words.h"
#include "host/database/file_io.h"
#include "host/export/export_pipeline.h"
#include "host/export/parallel_export.h"
#include "host/export/recovery_report.h"
#include "host/filter/database_reader.h"
#include "host/filter/recovered_reading.h"
#include "host/platform/atomic_output.h"
#include "host/platform/open_file.h"
#include "host/platform/same_file.h"
#include "host/platform/system_error.h"
#include "host/values/stored_values.h"
#include "host/values/value_check.h"
#include "host/writers/column_names.h"
#include "host/writers/output_buffer.h"
#include "host/writers/text_columns.h"
#include "host/writers/writer_stage.h"

namespace qadb::host {
namespace {

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

// A first reading for the SQL outputs, whose typed columns cannot hold a text: the fields, each
// marked when it must be a text column, and which columns hold numbers too long for the dialect.
bool FindTextColumns(const FilterLibrary &library, const std::string &input, const ExportOptions &options,
                     std::vector<Field> *fields, std::vector<bool> *tooLong, Error *error) {
  DatabaseReader reader(library);
  if (!reader.Open(input, error, ValueMode::kStored)) return false;
  // The records written are those after the offset: the types are made from those before too.
  std::optional<uint64_t> scanned = options.limit;
  if (scanned) *scanned += options.offset;
  TextColumnScan scan(options.dialect, scanned);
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

// "write failed", with the system's reason when there is one.
std::string WriteFailed(int errorNumber) {
  return errorNumber != 0 ? "write failed: " + SystemErrorText(errorNumber) : "write failed";
}

// A writer's failure, or what is said when it gave none.
Error WriterFailure(const TableWriter &writer, const char *otherwise, const std::string &where) {
  return About(writer.error().failed() ? writer.error() : MakeError(ErrorKind::kWriteFailed, otherwise),
               where);
}

// One database to one output, in the order the work must be done: plan (the format, the table,
// the columns SQL must keep as text), open (the database, the output, the writer and the
// pipeline, the field list), check (the block chain, and with it the ranges several threads read),
// run (the records), finish (the writer, the output, the warnings). Each step returns false
// once the outcome holds the error.
class SingleExport {
 public:
  SingleExport(const FilterLibrary &library, const ExportTask &task, const ExportOptions &options,
               Progress *progress, size_t job, unsigned readers, const SplitSettings &split)
      : library_(library),
        task_(task),
        options_(options),
        progress_(progress),
        job_(job),
        readers_(readers),
        split_(split),
        in_(task.name.empty() ? task.input : task.name),
        out_(task.output),
        where_(out_.empty() ? "stdout" : out_),
        format_(FormatOf(options.format)),
        reader_(library) {
    if (task.transcoder != nullptr) options_.transcoder = task.transcoder;
  }

  ExportOutcome Run() {
    auto started = std::chrono::steady_clock::now();
    if (Plan() && Open() && Check() && Read() && Finish()) outcome_.ok = true;
    outcome_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return std::move(outcome_);
  }

 private:
  bool Plan() {
    table_ = !task_.table.empty() ? task_.table : options_.table.empty() ? TableNameFor(in_) : options_.table;
    if (task_.table.empty() && options_.table.empty() && format_.namesStyled)
      table_ = StyledName(options_.names, table_);
    if (table_.empty()) table_ = "records";
    if (!format_.available()) return Fail(MakeError(ErrorKind::kUnsupported, UnavailableReason(format_)));
    // The database itself as the output, under any name, would be replaced by its own conversion.
    if (IsSameFile(task_.input, out_)) {
      std::string output = out_.empty() ? std::string("(standard output)") : out_;
      return Fail(
          About(MakeError(ErrorKind::kUsage, "the output " + output + " is this database itself"), in_));
    }
    // SQLite too: a numeric affinity would turn a value kept as text ("1e5", " 7") into a number.
    scan_ = options_.values == ValueMode::kStored &&
            (options_.format == Format::kSql || options_.format == Format::kSqlite);
    Error error;
    if (scan_ && !FindTextColumns(library_, task_.input, options_, &textColumns_, &tooLong_, &error))
      return Fail(About(error, in_));
    return true;
  }

  bool Open() {
    Error error;
    if (!reader_.Open(task_.input, &error, options_.values)) return Fail(About(error, in_));
    valueCheck_ = std::make_unique<TypedValueCheck>(reader_.schema());
    reader_.SetValueCheck(valueCheck_.get());
    if (task_.inPlace) {
      // The caller's file for the whole run: SQLite opens it by its path, SQL goes on at its end.
      if (format_.text) {
        appended_.reset(OpenFile(out_, "ab"));
        if (appended_ == nullptr)
          return Fail(About(
              MakeError(ErrorKind::kWriteFailed, "cannot write: " + SystemErrorText(errno), errno), out_));
        text_ = std::make_unique<OutputBuffer>(appended_.get());
      }
    } else if (!out_.empty()) {
      AtomicOutput::Use use = format_.text ? AtomicOutput::Use::kStream : AtomicOutput::Use::kPath;
      // --if-exists on an SQLite file that is there: the tables it holds are kept, the export
      // works on a copy of it, and the copy takes its place when complete.
      bool intoExisting = options_.format == Format::kSqlite && options_.ifExists && IsRegularFile(out_);
      if (!output_.Create(out_, options_.force || intoExisting, &error, use)) return Fail(About(error, out_));
      if (intoExisting && !CopyFileTo(out_, output_.temporaryPath(), &error)) return Fail(About(error, out_));
      if (format_.text) text_ = std::make_unique<OutputBuffer>(output_.file());
    } else {
      text_ = std::make_unique<OutputBuffer>(stdout);
      if (StdoutIsTerminal()) text_->ShowControlsEscaped();  // for a person to read, not a program
    }
    writer_ = MakeExportWriter(options_, table_, text_.get(), task_.inPlace ? out_ : output_.temporaryPath());
    pipeline_ = std::make_unique<ExportPipeline>(
        *writer_, options_, reader_.schema(), FeedExtras{scan_ ? &textColumns_ : nullptr, progress_, job_});
    // With recovery the map's records are read, the damaged ones never among them, and marked.
    if (options_.recover) marked_ = std::make_unique<RecoveredMark>(pipeline_->input());
    reader_.SetConsumer(options_.recover ? static_cast<TableStage *>(marked_.get()) : &pipeline_->input());
    reader_.ReadFields();
    if (ReadFailed()) return false;
    if (reader_.sink().fields().empty()) {
      return Fail(About(
          MakeError(ErrorKind::kNoFields, "the database has no fields, so there is nothing to export"), in_));
    }
    if (pipeline_->feed().choiceError().failed()) return Fail(About(pipeline_->feed().choiceError(), in_));
    if (!pipeline_->feed().began()) return Fail(WriterFailure(*writer_, "cannot write", where_));
    return true;
  }

  // A database of some size, to CSV, TSV or JSON Lines, may be read by several filter instances.
  // To a file, the chain is checked by the walk that finds their ranges while they read (the
  // output is not committed when the check fails); else it is checked first, and only a whole
  // database is split.
  bool Check() {
    first_ = reader_.SaveData().recordBlockPos;
    // No more readers than the file has ranges for.
    uint64_t rangesAtMost = reader_.fileSize() / split_.rangeBytes + 1;
    if (readers_ > rangesAtMost) readers_ = static_cast<unsigned>(rangesAtMost);
    splits_ = readers_ > 1 && text_ != nullptr && !options_.recover &&
              ParallelExportFits(options_, reader_.fileSize(), split_);
    overlapped_ = splits_ && !out_.empty() && !options_.salvage;
    if (!overlapped_) {
      RangeSplit collect(first_, split_.rangeBytes,
                         [&](const RecordRange &range) { ranges_.push_back(range); });
      if (splits_) {
        chain_ = reader_.CheckChain([&](uint32_t pos, bool skips) { collect.Record(pos, skips); });
      } else if (task_.checkedChain != nullptr) {
        chain_ = *task_.checkedChain;
        reader_.SetSkippingRecords(chain_.skipping);
      } else {
        chain_ = reader_.CheckChain();
      }
      collect.End();
      if (ReadFailed() || Damaged()) return false;
    }
    std::vector<uint64_t> leftOut;
    for (const Damage &damage : chain_.damage) {
      if (damage.delivered) leftOut.push_back(damage.record);
      outcome_.damage.push_back(in_ + ": " + damage.what + (damage.delivered ? ", left out" : ""));
    }
    if (options_.recover) return Map();
    pipeline_->LeaveOut(std::move(leftOut));
    return true;
  }

  // The map of the file for a reading with recovery, and its report.
  bool Map() {
    pipeline_->LeaveOut({});  // the map leaves the damaged records out itself
    map_ = reader_.MapRecovery(chain_);
    if (ReadFailed()) return false;
    marked_->SetMap(&map_);
    for (const std::string &line : RecoveryLines(map_)) outcome_.recovery.push_back(in_ + ": " + line);
    outcome_.recoveryJson = RecoveryJson(in_, map_, chain_);
    outcome_.recoveredAnything = RecoveryFoundAnything(map_) || !chain_.whole();
    return true;
  }

  bool Read() {
    if (options_.recover) {
      if (!options_.limit || *options_.limit > 0) ReadMappedRecords(reader_, map_, *marked_);
    } else if (overlapped_ || (splits_ && chain_.whole())) {
      if (!ReadInParallel()) return false;
    } else if (!options_.limit || *options_.limit > 0) {
      reader_.SetConsumer(&pipeline_->input());
      reader_.ReadRecords();
    }
    return !ReadFailed();
  }

  bool ReadInParallel() {
    if (!text_->Flush())
      return Fail(
          About(MakeError(ErrorKind::kWriteFailed, WriteFailed(text_->errorNumber()), text_->errorNumber()),
                where_));
    RangeSource findRanges = [&](const std::function<void(const RecordRange &)> &publish) {
      if (!overlapped_) {
        for (const RecordRange &range : ranges_) publish(range);
        return true;
      }
      RangeSplit walk(first_, split_.rangeBytes, publish);
      chain_ = reader_.CheckChain([&](uint32_t pos, bool skips) { walk.Record(pos, skips); });
      walk.End();
      return chain_.whole() && !reader_.readError().failed();
    };
    parallel_ =
        ReadRecordsInParallel({library_, task_.input, in_, options_, table_, readers_, findRanges,
                               out_.empty() ? stdout : output_.file(), pipeline_->values(), progress_, job_});
    if (ReadFailed() || Damaged()) return false;
    if (!parallel_.ok) {
      return Fail(parallel_.error.failed()
                      ? parallel_.error
                      : About(MakeError(ErrorKind::kWriteFailed, WriteFailed(parallel_.writeError),
                                        parallel_.writeError),
                              where_));
    }
    return true;
  }

  bool Finish() {
    // The reading is done; what is left can take long for a workbook or a database, so the
    // progress line says what it is.
    if (progress_ != nullptr) progress_->SetPhase(job_, format_.finishing);
    const WriterStage &feed = pipeline_->feed();
    if (feed.failed() || !writer_->Finish()) {
      Error failure = WriterFailure(*writer_, "write failed", where_);
      if (text_ != nullptr && text_->errorNumber() != 0) {
        failure.detail = "write failed: " + SystemErrorText(text_->errorNumber());
        failure.errorNumber = text_->errorNumber();
      }
      return Fail(failure);
    }
    Error error;
    if (appended_ != nullptr && std::fclose(appended_.release()) != 0)
      return Fail(
          About(MakeError(ErrorKind::kWriteFailed, "write failed: " + SystemErrorText(errno), errno), out_));
    if (!out_.empty() && !task_.inPlace && !output_.Commit(&error)) return Fail(About(error, out_));
    if (progress_ != nullptr) progress_->Finish(job_);
    for (const std::string &warning : writer_->Warnings())
      outcome_.warnings.push_back(where_ + ": " + warning);
    if (const StoredValues *values = pipeline_->values()) {
      for (const std::string &warning : values->Warnings(feed.columns()))
        outcome_.warnings.push_back(in_ + ": " + warning);
      for (size_t i = 0; i < tooLong_.size() && i < feed.columns().size(); ++i) {
        if (tooLong_[i])
          outcome_.warnings.push_back(in_ + ": " + TooLongWarning(options_.dialect, feed.columns()[i]));
      }
    }
    uint64_t dropped = reader_.sink().droppedCells() + parallel_.droppedCells;
    if (dropped > 0)
      outcome_.warnings.push_back(in_ + ": " + Plural(dropped, "cell", "cells") +
                                  " beyond the field list dropped");
    outcome_.rows = feed.rows() + parallel_.rows;
    outcome_.fields = feed.columns().size();
    return true;
  }

  bool Fail(Error error) {
    outcome_.error = std::move(error);
    return false;
  }
  bool ReadFailed() { return reader_.readError().failed() && !Fail(About(reader_.readError(), in_)); }
  bool Damaged() {
    if (chain_.whole() || options_.salvage || options_.recover) return false;
    const Damage &front = chain_.damage.front();
    Error damage =
        About(MakeError(front.beyondChain ? ErrorKind::kChainEndsEarly : ErrorKind::kDamaged, front.what), in_);
    damage.record = front.record;
    return !Fail(damage);
  }

  const FilterLibrary &library_;
  const ExportTask &task_;
  ExportOptions options_;
  Progress *progress_;
  size_t job_;
  unsigned readers_;
  const SplitSettings &split_;
  const std::string &in_;
  const std::string &out_;
  const std::string where_;
  const FormatEntry &format_;
  ExportOutcome outcome_;

  std::string table_;
  bool scan_ = false;
  std::vector<Field> textColumns_;
  std::vector<bool> tooLong_;
  AtomicOutput output_;
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> appended_{nullptr, &std::fclose};  // in place: SQL's end
  std::unique_ptr<OutputBuffer> text_;
  DatabaseReader reader_;
  std::unique_ptr<TableWriter> writer_;
  std::unique_ptr<ExportPipeline> pipeline_;
  uint32_t first_ = 0;
  bool splits_ = false;
  bool overlapped_ = false;
  std::vector<RecordRange> ranges_;
  ChainReport chain_;
  ParallelReading parallel_;
  std::unique_ptr<TypedValueCheck> valueCheck_;
  std::unique_ptr<RecoveredMark> marked_;  // with recovery: before the pipeline
  RecoveryMap map_;
};

}  // namespace

BrokenRule FirstBrokenRule(const ExportChoices &request) {
  const FormatEntry &format = FormatOf(request.format);
  if (!format.available()) return BrokenRule::kUnavailable;
  if (request.toStdout && !format.text) return BrokenRule::kNeedsFile;
  if (request.dialectGiven && request.format != Format::kSql) return BrokenRule::kDialectNotSql;
  if (request.csvOptionGiven && request.format != Format::kCsv) return BrokenRule::kCsvOnly;
  if (request.bom && request.rawBytes) return BrokenRule::kBomNotUtf8;
  if (!request.delimiterValid) return BrokenRule::kBadDelimiter;
  if (request.namesGiven && !format.namesStyled) return BrokenRule::kNamesNotStyled;
  if (request.ifExistsGiven && request.format != Format::kSql && request.format != Format::kSqlite)
    return BrokenRule::kIfExistsNotSql;
  if (!request.header && !format.headerRow) return BrokenRule::kNoHeaderRow;
  if (request.rawBytes && format.utf8Only) return BrokenRule::kRawNotUtf8;
  return BrokenRule::kNone;
}

bool IsRegularFile(const std::string &path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

bool CopyFileTo(const std::string &from, const std::string &to, Error *error) {
  std::error_code failed;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, failed);
  if (!failed) return true;
  *error =
      MakeError(ErrorKind::kReadFailed, "cannot copy it to add to it: " + failed.message(), failed.value());
  return false;
}

std::string TableNameFor(const std::string &input) {
  if (input == "-") return "stdin";
  size_t slash = input.find_last_of(kPathSeparators);
  std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "records" : name;
}

ExportOutcome ExportOne(const FilterLibrary &library, const ExportTask &task, const ExportOptions &options,
                        Progress *progress, size_t job, unsigned readers, const SplitSettings &split) {
  return SingleExport(library, task, options, progress, job, readers, split).Run();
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
