// A failure as a value: what kind it is, what it concerns (the path, the record, the system's
// errno) and the library's own words for it. The library does not word a failure for its users:
// each front end does (the CLI names its options, Python raises the exception of the kind), so
// no front end has to read meaning out of a message.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace qadb::host {

enum class ErrorKind {
  kNone,
  kNotFound,        // no such file
  kNotReadable,     // permission denied
  kIsDirectory,     // a folder where a database was named
  kTooLarge,        // larger than a database can be
  kNotADatabase,    // the filter cannot read it
  kCutShort,        // a database that ends before its first record: nothing of it can be read
  kDamaged,         // damaged at `record`; its whole records can still be read
  kChainEndsEarly,  // damaged so: the chain ends before record blocks of the database, which recovery reads
  kNoFields,        // a database without fields: nothing to export
  kExists,          // an output that is there already
  kReservedName,    // a table name the output keeps for itself
  kTableExists,     // a table the output file holds already
  kReadFailed,      // a read that failed (errorNumber), or a file that became shorter (0)
  kWriteFailed,     // a write that failed (errorNumber, when the system gave one)
  kUsage,           // a request that cannot be done as asked (an unknown name, say)
  kUnsupported,     // a format this build cannot write
  kFilter,          // the filter cannot be loaded, or cannot start
};

struct Error {
  ErrorKind kind = ErrorKind::kNone;
  std::string path;     // the file it concerns, as the user named it; empty when none
  std::string detail;   // the library's words for it, naming no option of any front end
  uint64_t record = 0;  // kDamaged: the first damaged record, from 1
  int errorNumber = 0;  // the system's errno, 0 when it gave none

  bool failed() const { return kind != ErrorKind::kNone; }
  bool operator==(const Error &) const = default;
};

inline Error MakeError(ErrorKind kind, std::string detail, int errorNumber = 0) {
  Error error;
  error.kind = kind;
  error.detail = std::move(detail);
  error.errorNumber = errorNumber;
  return error;
}

}  // namespace qadb::host
