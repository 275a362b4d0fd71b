// The SQLite interface for the extension's sources: the routines SQLite hands a loaded extension
// (sqlite3ext.h), or, where the module is linked into a program together with SQLite (SQLITE_CORE:
// the qadb tool), SQLite's own functions.
#pragma once

#include <sqlite3ext.h>

SQLITE_EXTENSION_INIT3
