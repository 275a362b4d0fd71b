#include "sqlite/qadb_module.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "host/writers/sqlite_value.h"
#include "sqlite/database_table.h"
#include "sqlite/json_row.h"
#include "sqlite/numeric_affinity.h"
#include "sqlite/record_cursor.h"

namespace qadb::sqlite {
namespace {

using Library = std::shared_ptr<const host::FilterLibrary>;

// A table made with CREATE VIRTUAL TABLE has its database; the table-valued function qadb(...)
// has none of its own: each reading opens the one its arguments name.
struct Table : sqlite3_vtab {
  std::unique_ptr<DatabaseTable> database;
  std::string name;
  Library library;  // for the function's readings
  bool function() const { return database == nullptr; }
};

// The table-valued function's columns: the record's number, the record as a JSON object, then
// the arguments (hidden): qadb(path [, encoding [, values [, salvage]]]).
enum FunctionColumn : int { kRecord = 0, kRow = 1, kPath = 2, kEncoding = 3, kValues = 4, kSalvage = 5 };
constexpr const char *kFunctionArguments[] = {"file", "encoding", "values", "salvage"};
constexpr const char *kFunctionDeclaration =
    "CREATE TABLE x(record INTEGER, row TEXT, path HIDDEN, encoding HIDDEN, \"values\" HIDDEN, salvage "
    "HIDDEN)";

struct Cursor : sqlite3_vtab_cursor {
  // The table-valued function's database, opened by xFilter for its arguments (and kept while
  // they stay the same), with its JSON rows; a table's cursor reads the table's database.
  std::unique_ptr<DatabaseTable> opened;
  std::unique_ptr<JsonRow> json;
  std::vector<std::string> arguments;
  std::unique_ptr<RecordCursor> rows;
  NumericAffinity affinity;
  // Per column of numeric affinity, its texts in the current batch as numbers, converted when
  // the query first asks for one of them.
  std::vector<std::vector<NumericAffinity::Number>> numbers;
  std::vector<uint64_t> numbersOfBatch;
  std::vector<std::string_view> texts;

  const NumericAffinity::Number *NumberAt(size_t column) {
    if (numbers.size() <= column) {
      numbers.resize(column + 1);
      numbersOfBatch.resize(column + 1, 0);
    }
    if (numbersOfBatch[column] != rows->batch()) {
      texts.assign(rows->batchRows(), std::string_view());
      for (size_t row = 0; row < texts.size(); ++row) {
        host::Cell cell = rows->cellAt(row, column);
        if (host::SqliteValueOf(cell).type == host::SqliteValue::Type::kText) texts[row] = cell.text();
      }
      if (!affinity.Convert(texts, &numbers[column])) return nullptr;
      numbersOfBatch[column] = rows->batch();
    }
    return &numbers[column][rows->position()];
  }
};

// The plan xBestIndex chose, in idxNum: which rowid bounds xFilter is given, in this order.
enum PlanBits : int {
  kRowidEquals = 1,
  kRowidFrom = 2,      // rowid > or >= a value
  kRowidTo = 4,        // rowid < or <= a value
  kFromExclusive = 8,  // the lower bound is >
  kToExclusive = 16,   // the upper bound is <
};

char *Message(const std::string &text) { return sqlite3_mprintf("%s", text.c_str()); }

int Fail(sqlite3_vtab *vtab, const std::string &text) {
  sqlite3_free(vtab->zErrMsg);
  vtab->zErrMsg = Message(text);
  return SQLITE_ERROR;
}

int Connect(sqlite3 *db, void *client, int argc, const char *const *argv, sqlite3_vtab **out, char **error) {
  const Library &library = *static_cast<const Library *>(client);
  if (argc <= 3 && sqlite3_stricmp(argv[2], argv[0]) != 0) {
    *error = Message("name the database: CREATE VIRTUAL TABLE t USING qadb('people.qadb')");
    return SQLITE_ERROR;
  }
  if (argc <= 3) {  // the function qadb(...), which SQLite connects as a table of the module's name
    int rc = sqlite3_declare_vtab(db, kFunctionDeclaration);
    if (rc != SQLITE_OK) return rc;
    auto *function = new (std::nothrow) Table();
    if (function == nullptr) return SQLITE_NOMEM;
    function->name = argv[2];
    function->library = library;
    *out = function;
    return SQLITE_OK;
  }
  std::vector<std::string_view> arguments(argv + 3, argv + argc);
  TableOptions options;
  std::string why;
  if (!ParseTableArguments(arguments, &options, &why)) {
    *error = Message(why);
    return SQLITE_ERROR;
  }
  auto database = DatabaseTable::Open(library, std::move(options), &why);
  if (database == nullptr) {
    *error = Message(why);
    return SQLITE_ERROR;
  }
  int rc = sqlite3_declare_vtab(db, database->Declaration().c_str());
  if (rc != SQLITE_OK) {
    *error = Message(std::string("cannot declare the table: ") + sqlite3_errmsg(db));
    return rc;
  }
  auto *table = new (std::nothrow) Table();
  if (table == nullptr) return SQLITE_NOMEM;
  table->database = std::move(database);
  table->name = argv[2];
  *out = table;
  return SQLITE_OK;
}

int Disconnect(sqlite3_vtab *vtab) {
  delete static_cast<Table *>(vtab);
  return SQLITE_OK;
}

bool IsLower(unsigned char op) {
  return op == SQLITE_INDEX_CONSTRAINT_GT || op == SQLITE_INDEX_CONSTRAINT_GE;
}
bool IsUpper(unsigned char op) {
  return op == SQLITE_INDEX_CONSTRAINT_LT || op == SQLITE_INDEX_CONSTRAINT_LE;
}

// The function's plan: which of its arguments xFilter is given, after the rowid bounds.
constexpr int kArgumentBit = 32;  // kArgumentBit << k for argument k (0: the path)

int BestIndex(sqlite3_vtab *vtab, sqlite3_index_info *info) {
  auto *table = static_cast<Table *>(vtab);
  int equals = -1, from = -1, to = -1;
  int arguments[4] = {-1, -1, -1, -1};
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto &c = info->aConstraint[i];
    if (table->function() && c.iColumn >= kPath && c.iColumn <= kSalvage) {
      if (!c.usable) {
        if (c.iColumn == kPath) return SQLITE_CONSTRAINT;  // another plan gives the path first
        continue;
      }
      if (c.op == SQLITE_INDEX_CONSTRAINT_EQ) arguments[c.iColumn - kPath] = i;
      continue;
    }
    if (!c.usable || c.iColumn != -1) continue;
    if (c.op == SQLITE_INDEX_CONSTRAINT_EQ && equals < 0) equals = i;
    if (IsLower(c.op) && from < 0) from = i;
    if (IsUpper(c.op) && to < 0) to = i;
  }
  if (table->function() && arguments[0] < 0) {
    // Not given by any plan: the query names no database (SELECT * FROM qadb).
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = Message("qadb(): name the database, SELECT * FROM qadb('people.qadb')");
    return SQLITE_ERROR;
  }
  int plan = 0;
  int argument = 0;
  double records = table->function() ? 1e6 : static_cast<double>(table->database->records());
  double rows = records;
  // SQLite checks each constraint again on the rows given (omit stays 0): the bounds only say
  // which records to read.
  if (equals >= 0) {
    plan |= kRowidEquals;
    info->aConstraintUsage[equals].argvIndex = ++argument;
    rows = 1;
    info->idxFlags |= SQLITE_INDEX_SCAN_UNIQUE;
  } else {
    if (from >= 0) {
      plan |= kRowidFrom | (info->aConstraint[from].op == SQLITE_INDEX_CONSTRAINT_GT ? kFromExclusive : 0);
      info->aConstraintUsage[from].argvIndex = ++argument;
      rows /= 2;
    }
    if (to >= 0) {
      plan |= kRowidTo | (info->aConstraint[to].op == SQLITE_INDEX_CONSTRAINT_LT ? kToExclusive : 0);
      info->aConstraintUsage[to].argvIndex = ++argument;
      rows /= 2;
    }
  }
  for (int k = 0; k < 4; ++k) {
    if (arguments[k] < 0) continue;
    plan |= kArgumentBit << k;
    info->aConstraintUsage[arguments[k]].argvIndex = ++argument;
    info->aConstraintUsage[arguments[k]].omit = 1;
  }
  info->idxNum = plan;
  info->estimatedRows = static_cast<sqlite3_int64>(rows < 1 ? 1 : rows);
  info->estimatedCost = rows < 1 ? 1 : rows;
  // The records come in rowid order.
  if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == -1 && !info->aOrderBy[0].desc)
    info->orderByConsumed = 1;
  info->idxStr = sqlite3_mprintf("%llx", static_cast<unsigned long long>(info->colUsed));
  info->needToFreeIdxStr = 1;
  return SQLITE_OK;
}

int Open(sqlite3_vtab *vtab, sqlite3_vtab_cursor **out) {
  auto *table = static_cast<Table *>(vtab);
  auto *cursor = new (std::nothrow) Cursor();
  if (cursor == nullptr) return SQLITE_NOMEM;
  if (table->function()) {  // its database comes with xFilter's arguments
    *out = cursor;
    return SQLITE_OK;
  }
  cursor->rows = std::make_unique<RecordCursor>(*table->database);
  std::string error;
  if (!cursor->rows->Open(&error)) {
    delete cursor;
    return Fail(vtab, error);
  }
  *out = cursor;
  return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor *cursor) {
  delete static_cast<Cursor *>(cursor);
  return SQLITE_OK;
}

constexpr double kLargest = 9.0e18;  // beyond every record number, inside int64_t

// A rowid bound as the record it makes the first (lower) or the last (upper) one to read; false
// when no record can satisfy it (NULL compares true with nothing). A text that is no number
// bounds nothing here: SQLite compares it with each rowid itself.
bool Bound(sqlite3_value *value, bool lower, bool exclusive, int64_t *record) {
  int type = sqlite3_value_numeric_type(value);
  if (type == SQLITE_NULL) return false;
  if (type == SQLITE_INTEGER) {
    int64_t n = sqlite3_value_int64(value);
    if (exclusive) {
      if (lower && n == std::numeric_limits<int64_t>::max()) return false;
      if (!lower && n == std::numeric_limits<int64_t>::min()) return false;
      n += lower ? 1 : -1;
    }
    *record = n;
    return true;
  }
  if (type == SQLITE_FLOAT) {
    double x = sqlite3_value_double(value);
    if (x > kLargest) x = kLargest;
    if (x < -kLargest) x = -kLargest;
    double whole = lower ? (exclusive ? std::floor(x) + 1 : std::ceil(x))
                         : (exclusive ? std::ceil(x) - 1 : std::floor(x));
    *record = static_cast<int64_t>(whole);
    return true;
  }
  *record = lower ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return true;
}

int Filter(sqlite3_vtab_cursor *base, int plan, const char *idxStr, int argc, sqlite3_value **argv) {
  auto *cursor = static_cast<Cursor *>(base);
  int64_t first = 1, last = std::numeric_limits<int64_t>::max();
  bool any = true;
  int argument = 0;
  auto next = [&]() { return argument < argc ? argv[argument++] : nullptr; };
  if (plan & kRowidEquals) {
    sqlite3_value *value = next();
    int64_t from = 0, to = 0;
    any = value != nullptr && Bound(value, true, false, &from) && Bound(value, false, false, &to);
    if (any) {
      first = from;
      last = to;
    }
  }
  if (any && (plan & kRowidFrom)) {
    sqlite3_value *value = next();
    int64_t from = 0;
    any = value != nullptr && Bound(value, true, plan & kFromExclusive, &from);
    if (any && from > first) first = from;
  }
  if (any && (plan & kRowidTo)) {
    sqlite3_value *value = next();
    int64_t to = 0;
    any = value != nullptr && Bound(value, false, plan & kToExclusive, &to);
    if (any && to < last) last = to;
  }
  if (!any || last < 1 || last < first) {
    first = 1;
    last = 0;
  }
  ColumnsUsed used(idxStr != nullptr ? std::strtoull(idxStr, nullptr, 16) : ~uint64_t{0});
  auto *table = static_cast<Table *>(base->pVtab);
  if (table->function()) {
    std::vector<std::string> given;
    for (int k = 0; k < 4; ++k) {
      sqlite3_value *value = (plan & (kArgumentBit << k)) ? argv[argument++] : nullptr;
      const unsigned char *text = value != nullptr ? sqlite3_value_text(value) : nullptr;
      given.push_back(text != nullptr ? reinterpret_cast<const char *>(text) : "");
    }
    std::string error;
    if (given != cursor->arguments || cursor->rows == nullptr) {
      cursor->rows.reset();
      cursor->json.reset();
      cursor->arguments.clear();
      TableOptions options;
      for (int k = 0; k < 4; ++k) {
        if (!given[k].empty() && !SetTableOption(kFunctionArguments[k], given[k], &options, &error))
          return Fail(base->pVtab, "qadb(): " + error);
      }
      if (options.path.empty()) return Fail(base->pVtab, "qadb(): name the database, qadb('people.qadb')");
      if (options.encoding == "raw" || options.encoding == "utf8" || options.encoding == "utf-8")
        return Fail(base->pVtab, "qadb(): the rows are JSON, which is UTF-8: name the database's code page");
      cursor->opened = DatabaseTable::Open(table->library, std::move(options), &error);
      if (cursor->opened == nullptr) return Fail(base->pVtab, error);
      cursor->rows = std::make_unique<RecordCursor>(*cursor->opened);
      cursor->numbersOfBatch.clear();  // a new reading counts its batches from the start
      if (!cursor->rows->Open(&error)) {
        cursor->rows.reset();
        return Fail(base->pVtab, error);
      }
      cursor->json = std::make_unique<JsonRow>(cursor->opened->layout());
      cursor->arguments = given;
    }
    used = ColumnsUsed();  // the JSON row holds every column
  }
  std::string error;
  if (!cursor->rows->Start(static_cast<uint64_t>(first < 1 ? 1 : first), static_cast<uint64_t>(last), used,
                           &error))
    return Fail(base->pVtab, error);
  return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor *base) {
  auto *cursor = static_cast<Cursor *>(base);
  std::string error;
  return cursor->rows->Next(&error) ? SQLITE_OK : Fail(base->pVtab, error);
}

int Eof(sqlite3_vtab_cursor *base) {
  const auto &rows = static_cast<Cursor *>(base)->rows;
  return rows == nullptr || rows->atEnd() ? 1 : 0;
}

int ColumnOfFunction(Cursor *cursor, sqlite3_context *context, int column) {
  if (column == kRecord) {
    sqlite3_result_int64(context, static_cast<sqlite3_int64>(cursor->rows->record()));
  } else if (column == kRow) {
    std::string_view json = cursor->json->Of(cursor->rows->row());
    sqlite3_result_text(context, json.data(), static_cast<int>(json.size()), SQLITE_TRANSIENT);
  } else {
    const std::string &argument = cursor->arguments[static_cast<size_t>(column - kPath)];
    if (argument.empty()) {
      sqlite3_result_null(context);
    } else {
      sqlite3_result_text(context, argument.data(), static_cast<int>(argument.size()), SQLITE_TRANSIENT);
    }
  }
  return SQLITE_OK;
}

int Column(sqlite3_vtab_cursor *base, sqlite3_context *context, int column) {
  auto *cursor = static_cast<Cursor *>(base);
  auto *table = static_cast<Table *>(base->pVtab);
  if (table->function()) return ColumnOfFunction(cursor, context, column);
  const DatabaseTable &database = *table->database;
  host::Cell cell = cursor->rows->cell(static_cast<size_t>(column));
  host::SqliteValue value = host::SqliteValueOf(cell);
  bool numeric = database.numeric(static_cast<size_t>(column));
  // The export binds the value and the column's affinity decides what is stored: a text column
  // keeps an integer as its digits, a numeric one reads a text as a number where it is one.
  switch (value.type) {
    case host::SqliteValue::Type::kNull:
      sqlite3_result_null(context);
      break;
    case host::SqliteValue::Type::kInteger:
      if (numeric) {
        sqlite3_result_int64(context, value.integer);
      } else {
        std::string digits = std::to_string(value.integer);
        sqlite3_result_text(context, digits.data(), static_cast<int>(digits.size()), SQLITE_TRANSIENT);
      }
      break;
    case host::SqliteValue::Type::kText:
      if (numeric) {
        const NumericAffinity::Number *number = cursor->NumberAt(static_cast<size_t>(column));
        if (number == nullptr) {
          sqlite3_result_error_nomem(context);
        } else {
          NumericAffinity::Result(context, *number, cell.text());
        }
      } else {
        sqlite3_result_text(context, cell.data, static_cast<int>(cell.size), SQLITE_TRANSIENT);
      }
      break;
  }
  return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor *base, sqlite3_int64 *rowid) {
  *rowid = static_cast<sqlite3_int64>(static_cast<Cursor *>(base)->rows->record());
  return SQLITE_OK;
}

int Update(sqlite3_vtab *vtab, int, sqlite3_value **, sqlite3_int64 *) {
  sqlite3_free(vtab->zErrMsg);
  vtab->zErrMsg = Message(static_cast<Table *>(vtab)->name +
                          ": a qadb table is read-only (the database file is only read, never written)");
  return SQLITE_READONLY;
}

const sqlite3_module kModule = {
    /* iVersion */ 1,
    /* xCreate */ Connect,
    /* xConnect */ Connect,
    /* xBestIndex */ BestIndex,
    /* xDisconnect */ Disconnect,
    /* xDestroy */ Disconnect,
    /* xOpen */ Open,
    /* xClose */ Close,
    /* xFilter */ Filter,
    /* xNext */ Next,
    /* xEof */ Eof,
    /* xColumn */ Column,
    /* xRowid */ Rowid,
    /* xUpdate */ Update,
    /* xBegin */ nullptr,
    /* xSync */ nullptr,
    /* xCommit */ nullptr,
    /* xRollback */ nullptr,
    /* xFindFunction */ nullptr,
    /* xRename */ nullptr,
    /* xSavepoint */ nullptr,
    /* xRelease */ nullptr,
    /* xRollbackTo */ nullptr,
    /* xShadowName */ nullptr,
};

void ForgetLibrary(void *client) { delete static_cast<Library *>(client); }

}  // namespace

int RegisterQadbModule(sqlite3 *db, std::shared_ptr<const host::FilterLibrary> library, char **error) {
  auto *client = new (std::nothrow) Library(std::move(library));
  if (client == nullptr) return SQLITE_NOMEM;
  // SQLite calls ForgetLibrary itself, also when the registration fails.
  int rc = sqlite3_create_module_v2(db, "qadb", &kModule, client, ForgetLibrary);
  if (rc != SQLITE_OK && error != nullptr)
    *error = Message(std::string("cannot register qadb: ") + sqlite3_errmsg(db));
  return rc;
}

}  // namespace qadb::sqlite
