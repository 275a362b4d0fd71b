// The qadb virtual table module: CREATE VIRTUAL TABLE people USING qadb('people.qadb' [,
// encoding=cp850] [, values=display] [, salvage=1]) presents a database as a read-only table
// whose columns, types and values are those of `qadb export --format sqlite`, and whose rowid is
// the record's number.
#pragma once

#include <memory>

#include "host/filter/filter_library.h"
#include "sqlite/sqlite_api.h"

namespace qadb::sqlite {

// Registers the module "qadb" on the connection, reading through the filter given; SQLITE_OK, or
// an error code with *error (from sqlite3_mprintf) saying why.
int RegisterQadbModule(sqlite3 *db, std::shared_ptr<const host::FilterLibrary> library, char **error);

}  // namespace qadb::sqlite
