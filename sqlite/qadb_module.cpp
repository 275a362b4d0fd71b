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
#include "sqlite/numeric_affinity.h"
#include "sqlite/record_cursor.h"

namespace qadb::sqlite {
namespace {

using Library = std::shared_ptr<const host::FilterLibrary>;

struct Table : sqlite3_vtab {
  std::unique_ptr<DatabaseTable> database;
  std::string name;
};

struct Cursor : sqlite3_vtab_cursor {
  std::unique_ptr<RecordCursor> rows;
  NumericAffinity affinity;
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
  if (argc <= 3) {
    *error = Message("name the database: CREATE VIRTUAL TABLE t USING qadb('people.qadb')");
    return SQLITE_ERROR;
  }
  std::vector<std::string_view> arguments(argv + 3, argv + argc);
  TableOptions options;
  std::string why;
  if (!ParseTableArguments(arguments, &options, &why)) {
    *error = Message(why);
    return SQLITE_ERROR;
  }
  const Library &library = *static_cast<const Library *>(client);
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

int BestIndex(sqlite3_vtab *vtab, sqlite3_index_info *info) {
  const DatabaseTable &database = *static_cast<Table *>(vtab)->database;
  int equals = -1, from = -1, to = -1;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto &c = info->aConstraint[i];
    if (!c.usable || c.iColumn != -1) continue;
    if (c.op == SQLITE_INDEX_CONSTRAINT_EQ && equals < 0) equals = i;
    if (IsLower(c.op) && from < 0) from = i;
    if (IsUpper(c.op) && to < 0) to = i;
  }
  int plan = 0;
  int argument = 0;
  double records = static_cast<double>(database.records());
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
  const DatabaseTable &database = *static_cast<Table *>(vtab)->database;
  auto *cursor = new (std::nothrow) Cursor();
  if (cursor == nullptr) return SQLITE_NOMEM;
  cursor->rows = std::make_unique<RecordCursor>(database);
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

int Eof(sqlite3_vtab_cursor *base) { return static_cast<Cursor *>(base)->rows->atEnd() ? 1 : 0; }

int Column(sqlite3_vtab_cursor *base, sqlite3_context *context, int column) {
  auto *cursor = static_cast<Cursor *>(base);
  const DatabaseTable &database = *static_cast<Table *>(base->pVtab)->database;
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
        cursor->affinity.Result(context, cell.text());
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
