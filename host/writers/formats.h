// The output formats, one entry each: what a format is, whether this build writes it and how its
// writer is made. The export, the command line (its options, help, manual page and completion),
// qadb.exe and the Python package all read this table; a new format is one entry here and its
// writer.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/writers/csv_writer.h"
#include "host/writers/sql_dialect.h"
#include "host/writers/table_writer.h"

namespace qadb::host {

enum class Format { kCsv, kTsv, kJsonl, kSqlite, kXlsx, kSql, kJson };

class OutputBuffer;

class XlsxWorkbook;

// What a writer is made with.

struct WriterTarget {
  OutputBuffer *text = nullptr;  // where a text format writes
  std::string path;              // the file the other formats write themselves
  std::string table;             // the table's or the sheet's name
  bool header = true;            // the header row, for a format that has one
  SqlDialect dialect = SqlDialect::kSqlite;
  CsvDialect csv;                       // csv: the delimiter, the quoting, the null text, CRLF, the mark
  IfExists ifExists = IfExists::kFail;  // sql, sqlite: where the table exists
  XlsxWorkbook *workbook = nullptr;     // xlsx: a workbook of several tables to add to; null: its own
};

struct FormatEntry {
  Format format;
  const char *name;   // as --format and format= take it, in lower case: "jsonl"
  const char *title;  // in a sentence: "JSON Lines"
  // The extensions it is known by, in lower case; the first is the one an output gets.
  std::array<const char *, 3> extensions;
  bool text;           // a stream of bytes, which stdout can take; else a file the writer makes
  bool headerRow;      // a header row, which can be left out
  bool utf8Only;       // its text must be UTF-8: the bytes cannot go out unchanged (raw)
  bool splittable;     // its rows are written apart from each other: one database can be read by
                       // several threads, each writing its own ranges of rows
  bool namesStyled;    // its names are ones a query or a program uses (SQL, SQLite, JSON keys), so
                       // they can be styled (lower case, snake case)
  bool severalTables;  // one output of it holds several databases, a table (or sheets) each
  // Null when this build writes the format; else the library it was built without.
  const char *missingLibrary;
  const char *finishing;  // what the progress line says once the reading is done
  std::unique_ptr<TableWriter> (*make)(const WriterTarget &target);

  bool available() const { return missingLibrary == nullptr; }
};

// Every format, in the order they are listed.
std::span<const FormatEntry> Formats();
const FormatEntry &FormatOf(Format format);
// The format of that name in any letter case; null for none.
const FormatEntry *FormatNamed(std::string_view name);
// The format an output path's extension names, in any letter case; null for none.
const FormatEntry *FormatForPath(std::string_view path);
// Every format's name, in lower case.
std::vector<std::string> FormatNames();
// Why this build cannot write the format ("sqlite files cannot be written by this build of qadb
// (it has no SQLite library)"); empty when it can.
std::string UnavailableReason(const FormatEntry &format);
// "csv, tsv and xlsx": the formats with a header row that this build writes.
std::string HeaderRowFormats();

}  // namespace qadb::host
