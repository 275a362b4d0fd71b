// qadb schema: the field list of a database.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/cli/commands.h"
#include "host/cli/encoding_choice.h"
#include "host/cli/error_words.h"
#include "host/cli/filter_loading.h"
#include "host/database/display_words.h"
#include "host/encoding/encoding.h"
#include "host/export/export_job.h"
#include "host/filter/database_reader.h"
#include "host/platform/system_error.h"
#include "host/values/stored_values.h"
#include "host/writers/column_names.h"
#include "host/writers/json_text.h"
#include "host/writers/sql_dialect.h"
#include "host/writers/terminal_text.h"
#include "host/writers/text_columns.h"

namespace qadb::cli {
namespace {

// How many columns of the terminal a text takes: its characters, not its bytes (a byte that is
// no part of a UTF-8 character counts as one).
size_t Shown(const std::string &text) {
  size_t characters = 0;
  // In UTF-8 each byte after the first of a character has the top bits 10, so masking with 0xC0
  // leaves 0x80 and the byte is not counted: 'é', stored as C3 A9, adds one.
  for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return characters;
}

// The widest text in characters. atLeast starts as the length of the column's heading, so a column
// of short or no values still fits its heading.
size_t Widest(const std::vector<std::string> &texts, size_t atLeast) {
  for (const std::string &text : texts) atLeast = std::max(atLeast, Shown(text));
  return atLeast;
}

// The text and the spaces that make it width characters wide.
std::string Padded(const std::string &text, size_t width) {
  size_t shown = Shown(text);
  // The comparison comes first because the widths are unsigned: a text wider than width would make
  // the subtraction wrap to a huge count of spaces. Such a text is returned whole, never cut.
  return shown < width ? text + std::string(width - shown, ' ') : text;
}

// Parallel lists with one entry a field, in the order of the field list: index i in each speaks of
// fields[i]. The printing functions index them by the field count without checking, so all four
// must be filled to that length.
struct Described {
  std::vector<std::string> names, columns, types, displays;
};

void PrintTable(const std::vector<host::Field> &fields, const Described &described) {
  // Names from the database are shown with their control characters escaped.
  Described d = described;
  // Escaping can lengthen a name, so it has to happen before the widths are measured. It works on
  // a copy, which leaves the caller's names as they were.
  for (std::string &name : d.names) name = host::ShownOnTerminal(name);
  for (std::string &column : d.columns) column = host::ShownOnTerminal(column);
  // The minimums 4, 6, 4 and 7 are the lengths of the headings name, column, type and display. A
  // changed heading needs its number changed too.
  size_t nameWidth = Widest(d.names, 4);
  size_t columnWidth = Widest(d.columns, 6);
  size_t typeWidth = Widest(d.types, 4);
  size_t displayWidth = Widest(d.displays, 7);
  // The texts are padded beforehand rather than with a printf width, since printf counts bytes and
  // would misalign names with accented letters. The position is plain digits, so there printf's
  // own width is enough.
  std::printf("%-8s  %s  %s  %s  %s  %s\n", "position", Padded("name", nameWidth).c_str(),
              Padded("column", columnWidth).c_str(), Padded("type", typeWidth).c_str(),
              Padded("display", displayWidth).c_str(), "alignment");
  for (size_t i = 0; i < fields.size(); ++i) {
    std::printf("%-8u  %s  %s  %s  %s  %u\n", fields[i].position, Padded(d.names[i], nameWidth).c_str(),
                Padded(d.columns[i], columnWidth).c_str(), Padded(d.types[i], typeWidth).c_str(),
                Padded(d.displays[i], displayWidth).c_str(), fields[i].alignment);
  }
}

// Takes the names without terminal escaping, because JsonString does the quoting JSON needs. Each
// object is preceded by its separator, a comma from the second on, so none trails the last one. No
// fields at all give "[]" on one line.
void PrintJson(const std::vector<host::Field> &fields, const Described &d) {
  std::printf("[");
  for (size_t i = 0; i < fields.size(); ++i) {
    std::printf(
        "%s\n  {\"position\": %u, \"name\": %s, \"column\": %s, \"type\": %s, \"display\": %s, "
        "\"alignment\": %u}",
        i > 0 ? "," : "", fields[i].position, host::JsonString(d.names[i]).c_str(),
        host::JsonString(d.columns[i]).c_str(), host::JsonString(d.types[i]).c_str(),
        host::JsonString(d.displays[i]).c_str(), fields[i].alignment);
  }
  std::printf("%s]\n", fields.empty() ? "" : "\n");
}

}  // namespace

CLI::App *AddSchema(CLI::App &app, SchemaArgs &args) {
  CLI::App *command = app.add_subcommand("schema", "show the fields of databases");
  command->add_option("databases", args.databases, "the database files (- for standard input)")
      ->required()
      ->check(FileNameValidator());
  command->add_flag("--json", args.json,
                    "as a JSON array (for several databases, an array of {database, fields})");
  command->add_option("--sql", args.sql, "the CREATE TABLE of qadb export --format sql --dialect DIALECT")
      ->transform(CLI::IsMember({"sqlite", "postgresql", "mysql"}, CLI::ignore_case));
  command->add_option("--table", args.table, "the table name for --sql (default: the database's file name)");
  AddEncodingOption(*command, args.encoding);
  AddFilterOption(*command, args.filter);
  return command;
}

int RunSchema(const SchemaArgs &args) {
  host::Error error;
  // Tested before the transcoder is created, so that the user reads which commands do take auto
  // instead of a general complaint about an encoding name.
  if (IsAutoEncoding(args.encoding)) {
    Complain(
        "--encoding auto is for export and info; schema takes the code page by name (qadb info "
        "shows how each reads the database)");
    return kExitUsage;
  }
  auto transcoder = host::ByteTranscoder::Create(args.encoding, &error);
  if (!transcoder) {
    Complain(Sentence(error));
    return kExitUsage;
  }
  if (args.json && !args.sql.empty()) {
    Complain("--json and --sql do not go together: the one is the fields, the other a CREATE TABLE");
    return kExitUsage;
  }
  if (!args.table.empty() && args.sql.empty()) {
    Complain("--table is for --sql");
    return kExitUsage;
  }
  // The table has no such limit: without --json or --sql a raw encoding is accepted, and the names
  // go out as the bytes they are.
  if ((args.json || !args.sql.empty()) && transcoder->raw()) {
    Complain("--encoding " + args.encoding + " cannot be used with " + (args.json ? "--json" : "--sql") +
             ", which must be UTF-8 (raw and utf8 pass the bytes unchanged)");
    return kExitUsage;
  }
  // Loaded only once the options have proved consistent, so a usage mistake is reported as one
  // even where the filter cannot be loaded.
  auto library = LoadFilter(args.filter);
  if (!library) return kExitFailure;
  std::optional<host::SqlDialect> dialect;
  if (!args.sql.empty()) dialect = host::SqlDialectFromName(args.sql);
  // Typed columns cannot hold a text (SQLite's affinity would change it): as the export does, read
  // the records to learn which columns have values that are not what their type says.
  bool scan = dialect.has_value();
  // Several databases: the tables one after another, each under its name; in JSON an array of
  // {"database": NAME, "fields": [...]}; as SQL one CREATE TABLE after another.
  bool several = args.databases.size() > 1;
  // Stays true until a database has been printed in full, not merely tried. If the first of three
  // fails to read, the second is still printed without a leading comma or blank line.
  bool first = true;
  bool jsonArray = several && args.json && !dialect;
  if (jsonArray) std::printf("[");
  int status = ForEachDatabase(
      *library, args.databases, host::ValueMode::kStored,
      [&](const std::string &name, host::DatabaseReader &reader) {
        // Without --sql the dialect given here is a mere filler: the collector then only gathers
        // the fields, and MarkTextColumns, which decides on column types, is not called.
        host::TextColumnScan collector(dialect.value_or(host::SqlDialect::kSqlite), std::nullopt);
        host::StoredValues values(&collector);
        // With --sql the records pass through the stored values stage, which notes doubtful
        // values, and on to the collector. Otherwise the collector is attached directly, as only
        // the field list is read. The consumer must be set before the first read.
        reader.SetConsumer(scan ? static_cast<host::TableStage *>(&values) : &collector);
        reader.ReadFields();
        if (scan) reader.ReadRecords();
        // One check serves both reads. It comes before any printing, so a database that fails
        // leaves no half-written table, object or statement on standard output.
        if (reader.readError().failed()) {
          host::Error failure = reader.readError();
          failure.path = name;
          Complain(Sentence(failure));
          return kExitFailure;
        }
        std::vector<host::Field> fields = collector.fields();
        if (scan) collector.MarkTextColumns(values.doubts(), &fields);
        Described d;
        std::string symbol = host::CurrencySymbol(reader.schema().settings, *transcoder);
        for (host::Field &field : fields) {
          // The converted name is put back into the field as well, because the SQL layout below
          // copies the fields and must carry the same text as the names the columns are made from.
          field.name = transcoder->Convert(field.name);
          d.names.push_back(field.name);
          d.types.push_back(host::TypeWords(field.format));
          d.displays.push_back(host::DisplayWords(field.format, reader.schema().settings, symbol));
        }
        // Made from the complete list in one call, after the loop, rather than name by name.
        d.columns = host::MakeColumnNames(d.names);
        if (dialect) {
          host::TableLayout layout;
          layout.columns = d.columns;
          layout.fields = fields;
          layout.storedValues = true;
          layout.settings = reader.schema().settings;
          std::string table = args.table.empty() ? host::TableNameFor(name) : args.table;
          std::fputs(host::CreateTableSql(*dialect, table, layout).c_str(), stdout);
        } else if (args.json) {
          // Opens the object around the field array; the brace is closed after PrintJson. The
          // comma depends on first and not on an index, because a database that failed has printed
          // nothing.
          if (several)
            std::printf("%s\n{\"database\": %s, \"fields\": ", first ? "" : ",",
                        host::JsonString(name).c_str());
          PrintJson(fields, d);
          if (several) std::printf("}");
        } else {
          if (several) std::printf("%s%s:\n", first ? "" : "\n", name.c_str());
          PrintTable(fields, d);
        }
        first = false;
        return 0;
      });
  // Printed whatever the status, so the array is closed even when some database could not be read.
  if (jsonArray) std::printf("\n]\n");
  // Output to a file or pipe is buffered, so a full disk may show only at this flush. A failure
  // here outranks the status gathered from the databases.
  if (std::fflush(stdout) != 0) {
    Complain(std::string("stdout: ") + host::SystemErrorText(errno));
    return kExitFailure;
  }
  return status;
}

}  // namespace qadb::cli
