// The qadb commands. Each Add* function declares a command and its options on the app; its Run*
// function does the work once the command line has been parsed, and returns the exit status.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/filter/database_reader.h"

namespace qadb::cli {

// Exit statuses: 0 done, 1 a database or output failed, 2 a usage error, 3 done but a database
// is damaged (export --salvage wrote its whole records; info found it damaged).
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDamaged = 3;

struct ExportArgs {
  std::vector<std::string> databases;
  std::string output;
  std::string format;
  std::string encoding = "cp437";
  std::string table;
  std::string filter;
  std::string values = "stored";
  std::string dialect;
  std::string emptyText = "null";
  std::string ifExists;  // fail, replace or append; empty: not given
  std::string names;     // as-is, lower or snake; empty: not given
  // CSV dialects: each unset (empty, false) unless given.
  std::string delimiter;
  std::string quote;
  std::optional<std::string> null;
  bool crlf = false;
  bool bom = false;  // stored values: an empty text as null, or as the empty text
  bool noHeader = false;
  std::optional<uint64_t> limit;
  std::vector<std::string> columns;
  uint64_t offset = 0;
  std::optional<uint32_t> bufferKib;
  unsigned jobs = 0;
  bool force = false;
  bool quiet = false;
  bool verbose = false;
  bool salvage = false;
  bool recover = false;
  std::string report;  // --report FILE: the recovery report as JSON
};
CLI::App *AddExport(CLI::App &app, ExportArgs &args);
int RunExport(const ExportArgs &args);

struct SchemaArgs {
  std::vector<std::string> databases;
  std::string encoding = "cp437";
  std::string filter;
  bool json = false;
  std::string sql;    // a dialect: print the CREATE TABLE alone
  std::string table;  // the table name for --sql
};
CLI::App *AddSchema(CLI::App &app, SchemaArgs &args);
int RunSchema(const SchemaArgs &args);

struct InfoArgs {
  std::vector<std::string> databases;
  std::string encoding = "cp437";
  std::string filter;
  bool recover = false;  // also the map of the file: blocks reached, found, stretches skipped
};
CLI::App *AddInfo(CLI::App &app, InfoArgs &args);
int RunInfo(const InfoArgs &args);

struct MakeArgs {
  std::string csv;
  std::string output;
  std::string fieldsFile;
  std::string types;
  std::string layout = "older";
  std::string encoding = "cp437";
  std::string currencySymbol = "$";
  std::string currencyPosition = "before";
  bool currencySpace = false;
  unsigned moneyDecimals = 2;
  bool decimalComma = false;
  unsigned timeFormat = 0;
  unsigned dateFormat = 9;
  bool force = false;
  bool asGiven = false;    // store number, money, date and time values that lack their form
  bool replaceFf = false;  // replace byte 0xFF in values rather than refuse it
  bool pad = false;        // fill a short row (or a blank line) with empty values
};
CLI::App *AddMake(CLI::App &app, MakeArgs &args);
int RunMake(const MakeArgs &args);

struct SqlArgs {
  std::string query;
  std::vector<std::string> databases;  // paths, or NAME=PATH
  std::string output;
  std::string format;
  std::string encoding = "cp437";
  std::string values = "stored";
  std::string filter;
  bool salvage = false;
  bool noHeader = false;
  bool force = false;
};
CLI::App *AddSql(CLI::App &app, SqlArgs &args);
int RunSql(const SqlArgs &args);

// Shared by the commands that read a database.
void AddFilterOption(CLI::App &command, std::string &filter);
void AddEncodingOption(CLI::App &command, std::string &encoding);
// Opens each database named on the command line with the filter (a copy first, for standard
// input or a pipe) and hands it to read, which returns its exit status. A database that fails is
// named with the reason (here, or by read) and the others are still read. Returns kExitFailure
// if any failed, else the highest status read returned. A database cut short before its first
// record counts with cutShortStatus.
int ForEachDatabase(const host::FilterLibrary &library, const std::vector<std::string> &names,
                    host::ValueMode mode,
                    const std::function<int(const std::string &name, host::DatabaseReader &reader)> &read,
                    int cutShortStatus = kExitFailure);
// Checks that an option's value is a whole number of 0 or more.
CLI::Validator CountValidator();
// Refuses an empty file name (an unset variable in a script), which would name no file.
CLI::Validator FileNameValidator();
// Prints "qadb: message" on stderr.
void Complain(const std::string &message);

}  // namespace qadb::cli
