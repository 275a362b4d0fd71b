// qadb sql: a query over databases in place. The databases are tables of an in-memory SQLite
// (the qadb virtual table module, named after their files or NAME=PATH), and the query's rows go
// out through the export's writers, in any of its formats.
#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

#include "host/cli/commands.h"
#include "host/cli/error_words.h"
#include "host/cli/filter_loading.h"
#include "host/cli/help_text.h"
#include "host/export/export_pipeline.h"
#include "host/platform/atomic_output.h"
#include "host/writers/output_buffer.h"
#include "host/writers/sql_dialect.h"
#include "host/writers/table_writer.h"
#include "host/writers/writer_stage.h"
#include "sqlite/qadb_module.h"

namespace qadb::cli {
namespace {

// The query's columns: cells carry their kind (integer, decimal, text), as stored values do.
class QueryFeed : public host::WriterStage {
 public:
  using WriterStage::WriterStage;

 private:
  // Called by the base class while it prepares the layout. The flag has to agree with the cell
  // kinds that RunSql sets on each value.
  void CompleteLayout(host::TableLayout &layout) override { layout.storedValues = true; }
};

// A column's declared type (a table column's; none for an expression) as a field type.
host::Field FieldOf(sqlite3_stmt *statement, int column) {
  host::Field field;
  field.position = static_cast<uint32_t>(column + 1);
  const char *name = sqlite3_column_name(statement, column);
  field.name = name != nullptr ? name : "";
  const char *declared = sqlite3_column_decltype(statement, column);
  std::string_view type = declared != nullptr ? declared : "";
  // Compared exactly: only these two declared types make a number field. INTEGER has no decimals,
  // while NUMERIC keeps those each value was stored with. Another declared type, or an expression
  // such as count(*), leaves the field's default format.
  if (type == "INTEGER" || type == "NUMERIC") {
    field.format.type = host::FieldType::kNumber;
    field.format.decimals = type == "INTEGER" ? 0 : qaformat::kDecimalsAsStored;
  }
  return field;
}

// NAME=PATH, or a path whose table is named after its file.
void TableOf(const std::string &argument, std::string *name, std::string *path) {
  size_t equals = argument.find('=');
  // The '=' splits only if a name stands before it and no path separator does. "staff=data/p.db"
  // gives the table staff, but in "data/a=b.db" the separator comes first and the whole is a path.
  // Without a separator find_first_of returns npos, which is greater than any position, so
  // "staff=p.db" splits too.
  if (equals != std::string::npos && equals > 0 && argument.find_first_of(host::kPathSeparators) > equals) {
    *name = argument.substr(0, equals);
    *path = argument.substr(equals + 1);
  } else {
    *name = host::TableNameFor(argument);
    *path = argument;
  }
}

// A real as SQLite writes it ("12.5", "100.0"), not in exponent form nor "Inf": then it is a
// decimal of the writers' form; else it goes out as text.
bool IsPlainDecimal(std::string_view text) {
  size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  size_t digits = 0, point = 0;
  for (; i < text.size(); ++i) {
    // A point needs a digit before it, so its index is at least 1 and 0 can mean that none was
    // seen. A second point falls through to the refusal.
    if (text[i] == '.' && point == 0 && digits > 0) {
      point = i;
    } else if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  // Demands a point with something after it, and the loop has let only digits through there.
  // "12.5" has its point at 2 and 3 is less than 4, so it passes; "12." and "12" do not, and
  // "1.0e+20" was refused at the 'e'.
  return point != 0 && point + 1 < text.size();
}

// Owns both handles and releases them on every return of RunSql. The statement goes first, since
// sqlite3_close refuses to close a connection that still has one. Both calls accept null, so it
// may be destroyed before either is set.
struct Connection {
  sqlite3 *db = nullptr;
  sqlite3_stmt *statement = nullptr;
  ~Connection() {
    sqlite3_finalize(statement);
    sqlite3_close(db);
  }
};

}  // namespace

CLI::App *AddSql(CLI::App &app, SqlArgs &args) {
  CLI::App *command = app.add_subcommand(
      "sql", "run an SQL query (SQLite's) over databases in place, each a table named after its file");
  command
      ->add_option("query", args.query, "the query, e.g. 'SELECT city, count(*) FROM people GROUP BY city'")
      ->required();
  command->add_option("databases", args.databases, "the database files, or NAME=PATH to name the table")
      ->required()
      ->check(FileNameValidator());
  command->add_option("-o,--output", args.output, "the output file (default: standard output)");
  command->add_option("-f,--format", args.format,
                      "csv, tsv, jsonl, sqlite, xlsx or sql (default: from -o, else csv)");
  AddEncodingOption(*command, args.encoding);
  command
      ->add_option("--values", args.values, "stored (typed values) or display (the text the database shows)")
      ->capture_default_str();
  command->add_flag("--salvage", args.salvage,
                    "read the whole records of a damaged database, leaving the others out");
  command->add_flag("--no-header", args.noHeader, "leave out the header row (csv, tsv, xlsx)");
  command->add_flag("--force", args.force, "replace the output if it exists");
  AddFilterOption(*command, args.filter);
  return command;
}

int RunSql(const SqlArgs &args) {
  host::ExportOptions options;
  options.format = host::Format::kCsv;
  if (!args.format.empty()) {
    const host::FormatEntry *named = host::FormatNamed(args.format);
    if (named == nullptr) {
      Complain("unknown format '" + args.format + "' (" + OneOf(host::FormatNames()) + ")");
      return kExitUsage;
    }
    options.format = named->format;
  } else if (!args.output.empty() && args.output != "-") {
    // An extension that names no known format is not an error here: the output stays CSV.
    const host::FormatEntry *fromPath = host::FormatForPath(args.output);
    if (fromPath != nullptr) options.format = fromPath->format;
  }
  const host::FormatEntry &format = host::FormatOf(options.format);
  host::Error error;
  if (!format.available()) {
    Complain(host::UnavailableReason(format));
    return kExitUsage;
  }
  if (!format.text && (args.output.empty() || args.output == "-")) {
    Complain(std::string(format.name) + " is written to a file: name it with -o");
    return kExitUsage;
  }
  // More than a courtesy to the user: this value is put into the CREATE VIRTUAL TABLE statement
  // below without quotes, so nothing but these two words may get past this point.
  if (args.values != "stored" && args.values != "display") {
    Complain("--values must be stored or display, not " + args.values);
    return kExitUsage;
  }
  options.header = !args.noHeader;
  options.force = args.force;

  std::unique_ptr<host::FilterLibrary> loaded = LoadFilter(args.filter);
  if (!loaded) return kExitFailure;
  Connection connection;
  if (sqlite3_open_v2(":memory:", &connection.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    Complain("cannot open SQLite: out of memory");
    return kExitFailure;
  }
  char *why = nullptr;
  // The library's ownership moves to the module, and loaded is empty from here on.
  if (sqlite::RegisterQadbModule(connection.db, std::move(loaded), &why) != SQLITE_OK) {
    Complain(why != nullptr ? why : "cannot register the qadb tables");
    sqlite3_free(why);
    return kExitFailure;
  }
  for (const std::string &argument : args.databases) {
    std::string name, path;
    TableOf(argument, &name, &path);
    // Every name and value a quoted identifier or literal: none can change what the SQL does.
    std::string create =
        "CREATE VIRTUAL TABLE " + host::SqlIdentifier(host::SqlDialect::kSqlite, name) + " USING qadb(";
    host::AppendSqlString(host::SqlDialect::kSqlite, path, create);
    create += ", encoding=";
    host::AppendSqlString(host::SqlDialect::kSqlite, args.encoding, create);
    // For a salvaged database the statement ends in "values=stored, salvage=1)", otherwise in
    // "values=stored)".
    create += ", values=" + args.values + (args.salvage ? ", salvage=1)" : ")");
    if (sqlite3_exec(connection.db, create.c_str(), nullptr, nullptr, &why) != SQLITE_OK) {
      // The message belongs to SQLite's allocator, so it is freed with sqlite3_free, and only
      // after it has been shown. Where none was set, the connection's last error stands in.
      Complain(why != nullptr ? why : sqlite3_errmsg(connection.db));
      sqlite3_free(why);
      return kExitFailure;
    }
  }
  const char *rest = nullptr;
  if (sqlite3_prepare_v2(connection.db, args.query.c_str(), -1, &connection.statement, &rest) != SQLITE_OK) {
    Complain("the query: " + std::string(sqlite3_errmsg(connection.db)));
    return kExitUsage;
  }
  // An empty query or a mere comment compiles without error to a null statement; a statement such
  // as CREATE TABLE compiles to one without columns. Neither has anything to write.
  if (connection.statement == nullptr || sqlite3_column_count(connection.statement) == 0) {
    Complain("the query gives no columns: qadb sql runs one SELECT");
    return kExitUsage;
  }

  // Created only after the query has compiled, so a mistyped query does not touch the output. It
  // is declared before the buffer and the writer, and so outlives both, which use its stream or
  // its temporary path.
  host::AtomicOutput output;
  std::unique_ptr<host::OutputBuffer> text;
  bool toFile = !args.output.empty() && args.output != "-";
  if (toFile) {
    // A text format writes through a buffer over the open stream. The others are given the
    // temporary path instead, and text stays null for them, which the final check allows for.
    auto use = format.text ? host::AtomicOutput::Use::kStream : host::AtomicOutput::Use::kPath;
    if (!output.Create(args.output, options.force, &error, use)) {
      if (error.path.empty()) error.path = args.output;
      Complain(Sentence(error));
      return kExitFailure;
    }
    if (format.text) text = std::make_unique<host::OutputBuffer>(output.file());
  } else {
    text = std::make_unique<host::OutputBuffer>(stdout);
  }
  std::unique_ptr<host::TableWriter> writer =
      host::MakeExportWriter(options, "query", text.get(), output.temporaryPath());
  QueryFeed feed(*writer, nullptr);
  int columns = sqlite3_column_count(connection.statement);
  std::vector<host::Field> fields;
  for (int i = 0; i < columns; ++i) fields.push_back(FieldOf(connection.statement, i));
  // Sent before the first step, so a query that finds no rows still hands its columns to the
  // writer.
  feed.OnFields(fields);
  const std::string where = toFile ? args.output : std::string("stdout");
  // Starts as SQLITE_ROW in case the feed has already failed on the fields. The loop then never
  // steps, and the check after it does not take the writer's failure for one of SQLite's.
  int rc = SQLITE_ROW;
  while (!feed.failed() && (rc = sqlite3_step(connection.statement)) == SQLITE_ROW) {
    for (int i = 0; i < columns; ++i) {
      host::Cell cell;
      // Read before the text is asked for: sqlite3_column_text may convert the value, after which
      // its type is no longer defined. The byte count is taken after the text for the same reason,
      // so that it measures the converted form.
      int type = sqlite3_column_type(connection.statement, i);
      if (type == SQLITE_NULL) {
        feed.OnCell(static_cast<size_t>(i), cell);
        continue;
      }
      // The cell only points into SQLite's memory, which holds until the next step or a further
      // conversion of this column. It has to be used up before the row advances.
      cell.data = reinterpret_cast<const char *>(sqlite3_column_text(connection.statement, i));
      cell.size = static_cast<size_t>(sqlite3_column_bytes(connection.statement, i));
      cell.null = false;
      // An integer goes out as such and a real like 12.5 as a decimal. A real that SQLite writes
      // as 1.0e+300 goes out as text, as do text and blobs.
      cell.kind = type == SQLITE_INTEGER                                ? host::ValueKind::kInteger
                  : type == SQLITE_FLOAT && IsPlainDecimal(cell.text()) ? host::ValueKind::kDecimal
                                                                        : host::ValueKind::kText;
      feed.OnCell(static_cast<size_t>(i), cell);
    }
    feed.OnRowEnd(static_cast<size_t>(columns), 0);
  }
  // SQLITE_ROW here means that the feed stopped the loop, which is left to the next check. Any
  // other code but SQLITE_DONE is an error raised while the query ran.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    Complain(sqlite3_errmsg(connection.db));
    return kExitFailure;
  }
  // The order matters: Finish may still put text into the buffer, so the flush follows it. After a
  // failed feed neither is tried.
  if (feed.failed() || !writer->Finish() || (text != nullptr && !text->Flush())) {
    Complain(where + ": " +
             (writer->error().failed() ? writer->error().detail : std::string("write failed")));
    return kExitFailure;
  }
  // The last step, reached only when every row has been written and flushed. Each failure above
  // returns without committing.
  if (toFile && !output.Commit(&error)) {
    if (error.path.empty()) error.path = args.output;
    Complain(Sentence(error));
    return kExitFailure;
  }
  return 0;
}

}  // namespace qadb::cli
