// The page's C interface to the filter and the host library, built to WebAssembly. Two calls, each
// answering with a JSON text the caller frees: what a database is (qadb_describe) and one export
// (qadb_export), whose output goes to standard output, which the worker takes in parts. Errors go
// to the page as values ({kind, path, detail, record}); the page words them.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/cli/encoding_choice.h"
#include "host/encoding/encoding.h"
#include "host/export/export_job.h"
#include "host/filter/database_reader.h"
#include "host/filter/filter_library.h"
#include "host/values/value_check.h"
#include "host/database/display_words.h"
#include "host/writers/column_names.h"
#include "host/writers/csv_writer.h"
#include "host/writers/formats.h"
#include "host/writers/json_text.h"
#include "host/writers/sql_dialect.h"
#include "qafilter.h"

namespace {

using qadb::host::JsonString;

const qadb::host::FilterLibrary *Filter(qadb::host::Error *error) {
  static std::unique_ptr<qadb::host::FilterLibrary> library;
  if (!library) {
    library = qadb::host::FilterLibrary::Linked(&VwGetRtns, "the linked filter", error);
    if (library && !qadb::host::SetStreamBufferKib(qadb::host::kStreamBufferKib)) {
      *error = qadb::host::MakeError(qadb::host::ErrorKind::kFilter, "cannot set the filter's buffer size");
      library.reset();
    }
  }
  return library.get();
}

// What reading a whole database found, by path: a File does not change once picked, so its
// exports need not read it again for the chain check or for the code page "auto" finds.
struct Found {
  std::optional<qadb::host::ChainReport> chain;
  std::optional<std::string> autoEncoding;
  bool unclear = false;  // for autoEncoding: no code page read the text clearly best
};
std::map<std::string, Found> &FoundByPath() {
  static std::map<std::string, Found> found;
  return found;
}

char *Answer(const std::string &json) {
  char *copy = static_cast<char *>(std::malloc(json.size() + 1));
  if (copy != nullptr) std::memcpy(copy, json.c_str(), json.size() + 1);
  return copy;
}

// An error's kind as the page names it.
const char *KindName(qadb::host::ErrorKind kind) {
  using qadb::host::ErrorKind;
  switch (kind) {
    case ErrorKind::kNone: return "none";
    case ErrorKind::kNotFound: return "not-found";
    case ErrorKind::kNotReadable: return "not-readable";
    case ErrorKind::kIsDirectory: return "is-directory";
    case ErrorKind::kTooLarge: return "too-large";
    case ErrorKind::kNotADatabase: return "not-a-database";
    case ErrorKind::kCutShort: return "cut-short";
    case ErrorKind::kDamaged: return "damaged";
    case ErrorKind::kChainEndsEarly: return "chain-ends-early";
    case ErrorKind::kNoFields: return "no-fields";
    case ErrorKind::kExists: return "exists";
    case ErrorKind::kReservedName: return "reserved-name";
    case ErrorKind::kTableExists: return "table-exists";
    case ErrorKind::kReadFailed: return "read-failed";
    case ErrorKind::kWriteFailed: return "write-failed";
    case ErrorKind::kUsage: return "usage";
    case ErrorKind::kUnsupported: return "unsupported";
    case ErrorKind::kFilter: return "filter";
  }
  return "failed";
}

// The error as a value for the page, which words it: {kind, path, detail, record}.
std::string ErrorJson(const qadb::host::Error &error) {
  return std::string("{\"kind\":\"") + KindName(error.kind) + "\",\"path\":" + JsonString(error.path) +
         ",\"detail\":" + JsonString(error.detail) + ",\"record\":" + std::to_string(error.record) + "}";
}

// path: the database as the page names it, for an error that concerns it; empty for one that
// concerns no file.
char *Refusal(qadb::host::Error error, const std::string &path) {
  error.path = path;
  return Answer("{\"ok\":false,\"error\":" + ErrorJson(error) + "}");
}

qadb::host::Error Usage(const std::string &detail) {
  return qadb::host::MakeError(qadb::host::ErrorKind::kUsage, detail);
}

std::string JsonList(const std::vector<std::string> &texts) {
  std::string list = "[";
  for (size_t i = 0; i < texts.size(); ++i) list += (i > 0 ? "," : "") + JsonString(texts[i]);
  return list + "]";
}

std::string DisplayName(const FilterInfo &info) {
  size_t n = 0;
  while (n < QAFILTER_DISPLAY_NAME_SIZE && info.displayName[n] != '\0') ++n;
  return std::string(info.displayName, n);
}

// Collects the field list, which the reader delivers before any record.
class FieldList : public qadb::host::TableStage {
 public:
  void OnFields(const std::vector<qadb::host::Field> &fields) override { fields_ = fields; }
  void OnCell(size_t, const qadb::host::Cell &) override {}
  bool OnRowEnd(size_t, uint32_t) override { return false; }
  const std::vector<qadb::host::Field> &fields() const { return fields_; }

 private:
  std::vector<qadb::host::Field> fields_;
};

// What a workbook's cell formats are made from (the page writes xlsx itself).
std::string Settings(const qadb::host::DisplaySettings &settings, const std::string &symbol) {
  return "{\"symbol\":" + JsonString(symbol) + ",\"currencyPosition\":" + std::to_string(settings.currencyPosition) +
         ",\"currencySpace\":" + std::to_string(settings.currencySpace) +
         ",\"moneyDecimals\":" + std::to_string(settings.moneyDecimals) +
         ",\"datePattern\":" + JsonString(qadb::host::DatePattern(settings.dateFormat)) +
         ",\"timeFormat\":" + std::to_string(settings.timeFormat) + "}";
}

// The code page to read the database in: the one named, or for "auto" the one that reads its
// text clearly best (else the default; *unclear says so), as qadb export --encoding auto chooses;
// found once a file.
bool ResolveEncoding(const qadb::host::FilterLibrary &library, const char *path, const char *encoding,
                     std::string *chosen, bool *unclear, qadb::host::Error *error) {
  *unclear = false;
  if (!qadb::cli::IsAutoEncoding(encoding)) {
    *chosen = encoding;
    return true;
  }
  Found &found = FoundByPath()[path];
  if (!found.autoEncoding) {
    std::string best;
    if (!qadb::cli::ChooseEncoding(library, path, &best, &found.unclear, error)) return false;
    found.autoEncoding = best;
  }
  *chosen = *found.autoEncoding;
  *unclear = found.unclear;
  return true;
}

std::string Chosen(const std::string &encoding, bool unclear) {
  return ",\"encoding\":" + JsonString(encoding) + ",\"encodingUnclear\":" + (unclear ? "true" : "false");
}

}  // namespace

extern "C" {

// path: the file in the page's file system; name: the file's own name, for messages; encoding: the
// code page the names and the currency symbol are read in, or "auto". The layout, the fields as `qadb schema`
// shows them, the records and whether the database is whole (each damage in the tool's words).
char *qadb_describe(const char *path, const char *name, const char *encoding) {
  qadb::host::Error error;
  const qadb::host::FilterLibrary *library = Filter(&error);
  if (library == nullptr) return Refusal(error, "");
  std::string chosen;
  bool unclear = false;
  if (!ResolveEncoding(*library, path, encoding, &chosen, &unclear, &error)) return Refusal(error, name);
  auto transcoder = qadb::host::ByteTranscoder::Create(chosen, &error);
  if (!transcoder) return Refusal(error, "");
  qadb::host::DatabaseReader reader(*library);
  if (!reader.Open(path, &error, qadb::host::ValueMode::kStored)) return Refusal(error, name);
  FieldList list;
  reader.SetConsumer(&list);
  reader.ReadFields();
  // Checked as the export checks it, values next to a break included, so the export can take it.
  qadb::host::TypedValueCheck valueCheck(reader.schema());
  reader.SetValueCheck(&valueCheck);
  qadb::host::ChainReport chain = reader.CheckChain();
  if (reader.readError().failed()) return Refusal(reader.readError(), name);
  FoundByPath()[path].chain = chain;

  const qadb::host::DatabaseSchema &schema = reader.schema();
  std::string symbol = qadb::host::CurrencySymbol(schema.settings, *transcoder);
  std::vector<std::string> names, damage;
  for (const qadb::host::Field &field : list.fields()) names.push_back(transcoder->Convert(field.name));
  std::vector<std::string> columns = qadb::host::MakeColumnNames(names);
  // The names the SQLite file gives its table and columns (the page writes its qadb_fields).
  std::vector<std::string> sqliteColumns = qadb::host::SqlColumnNames(qadb::host::SqlDialect::kSqlite, columns);
  std::string table = qadb::host::TableNameFor(name);
  std::string fields = "[";
  for (size_t i = 0; i < list.fields().size(); ++i) {
    const qadb::host::Field &field = list.fields()[i];
    fields += std::string(i > 0 ? "," : "") + "{\"position\":" + std::to_string(field.position) +
              ",\"name\":" + JsonString(names[i]) + ",\"column\":" + JsonString(columns[i]) +
              ",\"sqliteColumn\":" + JsonString(sqliteColumns[i]) +
              ",\"type\":" + JsonString(qadb::host::TypeWords(field.format)) +
              ",\"display\":" + JsonString(qadb::host::DisplayWords(field.format, schema.settings, symbol)) +
              ",\"alignment\":" + std::to_string(field.alignment) + ",\"kind\":" +
              std::to_string(static_cast<int>(field.format.type)) + ",\"decimals\":" +
              std::to_string(field.format.decimals) + ",\"grouped\":" + (field.format.grouped ? "true" : "false") +
              "}";
  }
  fields += "]";
  for (const qadb::host::Damage &d : chain.damage) damage.push_back(d.what);
  std::string layout = std::string(schema.newerLayout ? "newer" : "older") + " (" +
                       std::to_string(schema.definitionSize) + "-byte field definitions)";
  return Answer("{\"ok\":true,\"format\":" + JsonString(transcoder->Convert(DisplayName(reader.info()))) +
                ",\"layout\":" + JsonString(layout) + ",\"size\":" + std::to_string(reader.fileSize()) +
                ",\"records\":" + std::to_string(chain.records) + ",\"whole\":" +
                (chain.whole() ? "true" : "false") + ",\"damage\":" + JsonList(damage) +
                ",\"table\":" + JsonString(table) +
                ",\"sqliteTable\":" + JsonString(qadb::host::SqlTableName(qadb::host::SqlDialect::kSqlite, table)) +
                Chosen(chosen, unclear) +
                ",\"settings\":" + Settings(schema.settings, symbol) +
                ",\"fields\":" + fields + "}");
}

// One export of the database at path to standard output, with the options of `qadb export`:
// format csv, tsv, jsonl or sql; encoding a code page, raw or "auto"; values "stored" or
// "display"; dialect for sql; limit < 0 for none; emptyText "null" or "empty"; names "as-is",
// "lower" or "snake"; ifExists "" (fail), "replace" or "append"; offset the records left out
// first; columns only these, in this order, separated by commas ("" for all); for csv the delimiter (one
// character), quote "minimal", "all" or "nonnumeric", nullText (null for none), crlf and bom. The
// outcome: ok, the error, the warnings, the damaged records left out (salvage) and the rows written.
char *qadb_export(const char *path, const char *name, const char *format, const char *encoding,
                  const char *values, const char *dialect, int header, double limit, int salvage,
                  const char *emptyText, const char *names, const char *ifExists, const char *delimiter,
                  const char *quote, const char *nullText, int crlf, int bom, double offset,
                  const char *columns) {
  qadb::host::Error error;
  const qadb::host::FilterLibrary *library = Filter(&error);
  if (library == nullptr) return Refusal(error, "");
  qadb::host::ExportOptions options;
  const qadb::host::FormatEntry *chosen = qadb::host::FormatNamed(format);
  if (chosen == nullptr || !chosen->text) return Refusal(Usage(std::string("unknown format ") + format), "");
  options.format = chosen->format;
  std::string page;
  bool unclear = false;
  if (!ResolveEncoding(*library, path, encoding, &page, &unclear, &error)) return Refusal(error, name);
  auto transcoder = qadb::host::ByteTranscoder::Create(page, &error);
  if (!transcoder) return Refusal(error, "");
  if (transcoder->raw() && chosen->utf8Only) {
    return Refusal(Usage(std::string("the bytes as stored cannot go into ") + format +
                         ", which must be UTF-8; choose the database's code page"),
                   "");
  }
  auto sqlDialect = qadb::host::SqlDialectFromName(dialect);
  if (!sqlDialect) return Refusal(Usage(std::string("unknown dialect ") + dialect), "");
  options.dialect = *sqlDialect;
  options.transcoder = transcoder.get();
  options.values = std::strcmp(values, "display") == 0 ? qadb::host::ValueMode::kDisplay
                                                       : qadb::host::ValueMode::kStored;
  options.header = header != 0 || !chosen->headerRow;
  if (limit >= 0) options.limit = static_cast<uint64_t>(limit);
  options.salvage = salvage != 0;
  if (offset > 0) options.offset = static_cast<uint64_t>(offset);
  // As the tool's --columns takes them: split at each comma.
  for (std::string_view rest = columns; !rest.empty();) {
    size_t comma = rest.find(',');
    options.columns.emplace_back(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  options.keepEmptyText = std::strcmp(emptyText, "empty") == 0;
  auto style = qadb::host::NameStyleFromName(names);
  if (!style) return Refusal(Usage(std::string("unknown name style ") + names), "");
  options.names = *style;
  if (*ifExists != '\0') {
    options.ifExists = qadb::host::IfExistsFromName(ifExists);
    if (!options.ifExists) return Refusal(Usage(std::string("unknown --if-exists ") + ifExists), "");
  }
  auto quoting = qadb::host::CsvQuoteFromName(quote);
  if (!quoting) return Refusal(Usage(std::string("unknown quoting ") + quote), "");
  if (std::strlen(delimiter) != 1 || std::strchr("\"\r\n", delimiter[0]) != nullptr ||
      static_cast<unsigned char>(delimiter[0]) >= 0x80) {
    return Refusal(Usage(std::string("the delimiter '") + delimiter +
                         "' is not one character other than '\"', CR and LF"),
                   "");
  }
  options.csv.delimiter = delimiter[0];
  options.csv.quote = *quoting;
  if (nullText != nullptr) options.csv.null = nullText;
  options.csv.crlf = crlf != 0;
  options.csv.bom = bom != 0;
  if (options.csv.bom && transcoder->raw()) {
    return Refusal(
        Usage("the byte-order mark says the CSV is UTF-8, which the bytes as stored do not make it; "
              "choose the database's code page"),
        "");
  }
  qadb::host::ExportTask task{path, "", name};
  const Found &found = FoundByPath()[path];
  if (found.chain) task.checkedChain = &*found.chain;
  qadb::host::ExportOutcome outcome = qadb::host::ExportOne(*library, task, options);
  if (unclear) {
    outcome.warnings.insert(outcome.warnings.begin(), std::string(name) + ": no code page reads its text clearly best, so " +
                                                          page);
  }
  return Answer(std::string("{\"ok\":") + (outcome.ok ? "true" : "false") + Chosen(page, unclear) + ",\"error\":" +
                ErrorJson(outcome.error) + ",\"warnings\":" + JsonList(outcome.warnings) +
                ",\"damage\":" + JsonList(outcome.damage) + ",\"rows\":" + std::to_string(outcome.rows) + "}");
}

}  // extern "C"
