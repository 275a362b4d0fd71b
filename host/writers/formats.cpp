/*
 * One constant table ties each format to its traits and to a function that makes its writer, and
 * the lookups scan it from the top by id, by name or by path ending. The makers for the text
 * formats dereference the target's buffer, so it must be set for them, while those for SQLite and
 * xlsx take the path instead. A format whose library is left out of the build keeps its entry,
 * with a null maker, so available() has to be checked before make is called.
 */
#include "host/writers/formats.h"

#include "host/writers/csv_writer.h"
#include "host/writers/jsonl_writer.h"
#include "host/writers/sql_writer.h"
#include "host/writers/tsv_writer.h"
#if QADB_HAVE_SQLITE
#include "host/writers/sqlite_writer.h"
#endif
#if QADB_HAVE_XLSX
#include "host/writers/xlsx_writer.h"
#endif

namespace qadb::host {
namespace {

std::unique_ptr<TableWriter> MakeCsv(const WriterTarget &to) {
  return std::make_unique<CsvWriter>(*to.text, to.header, to.csv);
}
std::unique_ptr<TableWriter> MakeTsv(const WriterTarget &to) {
  return std::make_unique<TsvWriter>(*to.text, to.header);
}
std::unique_ptr<TableWriter> MakeJsonl(const WriterTarget &to) {
  return std::make_unique<JsonlWriter>(*to.text);
}
// The same writer as for JSON Lines: the flag makes it put the objects in one array.
std::unique_ptr<TableWriter> MakeJson(const WriterTarget &to) {
  return std::make_unique<JsonlWriter>(*to.text, true);
}
std::unique_ptr<TableWriter> MakeSql(const WriterTarget &to) {
  auto sql = std::make_unique<SqlWriter>(*to.text, to.dialect, to.table);
  sql->SetIfExists(to.ifExists);
  return sql;
}
#if QADB_HAVE_SQLITE
std::unique_ptr<TableWriter> MakeSqlite(const WriterTarget &to) {
  auto sqlite = std::make_unique<SqliteWriter>(to.path, to.table);
  sqlite->SetIfExists(to.ifExists);
  return sqlite;
}
constexpr const char *kSqliteMissing = nullptr;
#else
// A null constant under the maker's name lets the table name it without an #if of its own; it
// converts to the entry's function pointer.
constexpr auto MakeSqlite = nullptr;
constexpr const char *kSqliteMissing = "SQLite";
#endif
#if QADB_HAVE_XLSX
std::unique_ptr<TableWriter> MakeXlsx(const WriterTarget &to) {
  auto xlsx = std::make_unique<XlsxWriter>(to.path, to.header, kSheetRows, to.workbook);
  xlsx->SetSheetName(to.table);
  return xlsx;
}
constexpr const char *kXlsxMissing = nullptr;
#else
constexpr auto MakeXlsx = nullptr;
constexpr const char *kXlsxMissing = "xlsx";
#endif

// name, title, extensions; text, header row, UTF-8 only, splittable, names styled, several tables;
// the library this build lacks for it; the finishing phase; the writer.
const FormatEntry kFormats[] = {
    {Format::kCsv,
     "csv",
     "CSV",
     {".csv"},
     true,
     true,
     false,
     true,
     false,
     false,
     nullptr,
     "finishing",
     MakeCsv},
    {Format::kTsv,
     "tsv",
     "TSV",
     {".tsv"},
     true,
     true,
     false,
     true,
     false,
     false,
     nullptr,
     "finishing",
     MakeTsv},
    {Format::kJsonl,
     "jsonl",
     "JSON Lines",
     {".jsonl", ".ndjson"},
     true,
     false,
     true,
     true,
     true,
     false,
     nullptr,
     "finishing",
     MakeJsonl},
    {Format::kSqlite,
     "sqlite",
     "SQLite",
     {".sqlite", ".db", ".sqlite3"},
     false,
     false,
     false,
     false,
     true,
     true,
     kSqliteMissing,
     "committing SQLite",
     MakeSqlite},
    {Format::kXlsx,
     "xlsx",
     "xlsx",
     {".xlsx"},
     false,
     true,
     true,
     false,
     false,
     true,
     kXlsxMissing,
     "closing xlsx",
     MakeXlsx},
    {Format::kSql,
     "sql",
     "SQL",
     {".sql"},
     true,
     false,
     true,
     false,
     true,
     true,
     nullptr,
     "finishing",
     MakeSql},
    // One array: a row's comma depends on the rows before it, so one thread writes them.
    {Format::kJson,
     "json",
     "JSON",
     {".json"},
     true,
     false,
     true,
     false,
     true,
     false,
     nullptr,
     "finishing",
     MakeJson},
};

// ASCII only and free of the locale: the bytes of a UTF-8 character pass through unchanged.
char Lower(char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// Only a is lowered, so b must be in lower case already: "CSV" matches "csv", but with the two
// swapped it would not.
bool SameInAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != b[i]) return false;
  }
  return true;
}

}  // namespace

// The table is static, so this span and the entries the lookups return stay valid for the whole
// run.
std::span<const FormatEntry> Formats() { return kFormats; }

const FormatEntry &FormatOf(Format format) {
  for (const FormatEntry &entry : kFormats) {
    if (entry.format == format) return entry;
  }
  // A reference must refer to something, so a value with no entry gets the first one, csv.
  return kFormats[0];
}

// An entry is returned even when this build cannot write it, so a caller can tell an unknown name
// (null) from an unavailable format.
const FormatEntry *FormatNamed(std::string_view name) {
  for (const FormatEntry &entry : kFormats) {
    if (SameInAnyCase(name, entry.name)) return &entry;
  }
  return nullptr;
}

const FormatEntry *FormatForPath(std::string_view path) {
  for (const FormatEntry &entry : kFormats) {
    for (const char *extension : entry.extensions) {
      // Unfilled slots of the array are null, which a string_view cannot be built from; they
      // become empty and are skipped, as an empty ending would match every path. For "OUT.DB" the
      // last three bytes, ".DB", match ".db" and give sqlite.
      std::string_view end = extension != nullptr ? extension : "";
      if (!end.empty() && path.size() >= end.size() &&
          SameInAnyCase(path.substr(path.size() - end.size()), end))
        return &entry;
    }
  }
  return nullptr;
}

std::vector<std::string> FormatNames() {
  std::vector<std::string> names;
  for (const FormatEntry &entry : kFormats) names.push_back(entry.name);
  return names;
}

std::string UnavailableReason(const FormatEntry &format) {
  // Returning here also keeps a null missingLibrary out of the concatenation below.
  if (format.available()) return "";
  return std::string(format.name) + " files cannot be written by this build of qadb (it has no " +
         format.missingLibrary + " library)";
}

// The names are gathered first because the separator depends on how many there are.
std::string HeaderRowFormats() {
  std::vector<const char *> names;
  for (const FormatEntry &entry : kFormats) {
    if (entry.headerRow && entry.available()) names.push_back(entry.name);
  }
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    // Of three names, the second follows ", " and the third " and "; of two, the second follows "
    // and ".
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += names[i];
  }
  return list;
}

}  // namespace qadb::host
