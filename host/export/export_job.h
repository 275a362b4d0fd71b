// Exporting databases: one database to one output (a file, or stdout for the text formats),
// and several at once on worker threads, each with its own filter instance.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/encoding/encoding.h"
#include "host/filter/database_reader.h"
#include "host/filter/filter_library.h"
#include "host/filter/table_sink.h"
#include "host/output/progress.h"
#include "host/writers/column_names.h"
#include "host/writers/csv_writer.h"
#include "host/writers/formats.h"
#include "host/writers/sql_dialect.h"

namespace qadb::host {

struct ExportOptions {
  Format format = Format::kCsv;
  bool header = true;
  std::optional<uint64_t> limit;     // records per database, after the offset
  uint64_t offset = 0;               // records left out first
  std::vector<std::string> columns;  // only these, in this order (names or positions from 1); empty: all
  std::string table;                 // SQL table name; empty: from the database's file name
  ValueMode values = ValueMode::kStored;
  SqlDialect dialect = SqlDialect::kSqlite;  // for Format::kSql
  bool force = false;
  bool salvage = false;  // write the whole records of a damaged database rather than fail
  // Also search what the chain does not reach for record blocks of this database and write
  // those found, in file order, marked in an added column (host/database/recovery.h).
  bool recover = false;
  bool keepEmptyText = false;          // stored values: an empty text as '' rather than null
  std::optional<IfExists> ifExists;    // sql (and sqlite): where the table exists; unset: fail
  NameStyle names = NameStyle::kAsIs;  // sql, sqlite, jsonl: the columns' and the default table's
  CsvDialect csv;  // for csv: the delimiter, the quoting, the null text, CRLF, the byte-order mark
  const ByteTranscoder *transcoder = nullptr;
  // xlsx, several databases into one file: the workbook each adds its sheets to.
  XlsxWorkbook *workbook = nullptr;
};

// The rules a request for an export must keep, whichever front end words them.
enum class BrokenRule {
  kNone,
  kUnavailable,     // a format this build does not write (UnavailableReason says why)
  kNeedsFile,       // a format that cannot go to stdout
  kDialectNotSql,   // a dialect for another format than SQL
  kCsvOnly,         // a CSV dialect's option (delimiter, quoting, null text, CRLF, mark) for another
  kBomNotUtf8,      // the byte-order mark that says UTF-8, on bytes left unchanged (raw)
  kBadDelimiter,    // a delimiter CsvDelimiterFromName does not take
  kNamesNotStyled,  // a style of names for a format whose names no query uses
  kIfExistsNotSql,  // what to do with an existing table, for a format without tables
  kNoHeaderRow,     // no header row asked of a format without one
  kRawNotUtf8,      // the bytes unchanged (raw) for a format that must be UTF-8
};
struct ExportChoices {
  Format format = Format::kCsv;
  bool toStdout = false;
  bool dialectGiven = false;
  bool header = true;
  bool rawBytes = false;
  bool csvOptionGiven = false;
  bool bom = false;
  bool delimiterValid = true;
  bool namesGiven = false;
  bool ifExistsGiven = false;
};
// The first rule the request breaks, in the order above.
BrokenRule FirstBrokenRule(const ExportChoices &choices);

// How the records of one database are split among several filter instances.
struct SplitSettings {
  uint64_t smallestFile = 4u << 20;  // below this the threads cost more than they save
  // Input bytes one range of records covers: large enough that starting a range (a seek and a
  // buffer's refill beyond its end) costs little, small enough that the window of ranges held at
  // once (one for each thread, and two more) stays a few MB.
  uint32_t rangeBytes = 512u << 10;
};

struct ExportTask {
  std::string input;   // the path the database is read from
  std::string output;  // empty: stdout
  std::string name{};  // how messages and the default table name call it; empty: input
  const ByteTranscoder *transcoder = nullptr;  // this database's code page; null: the options'
  std::string table{};  // the table (or sheet) name; empty: --table's, or from the name
  // The output is a file the caller made for the whole run (several databases into one SQLite
  // file or SQL script), written in place: SQLite adds its table to it, SQL goes on at its end.
  bool inPlace = false;
  // The block chain as an earlier walk of this same, unchanged file found it (the page checks it
  // when the file is picked): an export on one reader takes it rather than reading the file twice.
  const ChainReport *checkedChain = nullptr;
};

struct ExportOutcome {
  bool ok = false;
  Error error;  // its path: the database or the output as the task names them
  std::vector<std::string> warnings;
  std::vector<std::string> damage;    // with salvage: the damaged records left out, one line each
  std::vector<std::string> recovery;  // with recover: the report, one line each, naming the file
  std::string recoveryJson;           // with recover: the report as one JSON object
  bool recoveredAnything = false;     // with recover: records recovered, left out or bytes skipped
  uint64_t rows = 0;
  size_t fields = 0;   // the columns written
  double seconds = 0;  // from the start of the export to its output in place
};

// What ends a folder's name in a path: Windows takes a backslash as well.
#ifdef _WIN32
inline constexpr char kPathSeparators[] = "/\\";
#else
inline constexpr char kPathSeparators[] = "/";
#endif

// An SQLite file that --if-exists adds to: is it there, and its bytes into the output's temporary
// file (made by the atomic output), which takes its place when complete.
bool IsRegularFile(const std::string &path);
bool CopyFileTo(const std::string &from, const std::string &to, Error *error);

// The table name a database gets by default: its file name without folders and extension.
std::string TableNameFor(const std::string &input);

// readers: filter instances that may read the database's records at once (one, unless the
// export is of a single database on several threads).
ExportOutcome ExportOne(const FilterLibrary &library, const ExportTask &task, const ExportOptions &options,
                        Progress *progress = nullptr, size_t job = 0, unsigned readers = 1,
                        const SplitSettings &split = {});
// Runs the tasks on up to `jobs` threads; outcomes in the order of the tasks.
std::vector<ExportOutcome> ExportAll(const FilterLibrary &library, const std::vector<ExportTask> &tasks,
                                     const ExportOptions &options, unsigned jobs, bool showProgress);

}  // namespace qadb::host
