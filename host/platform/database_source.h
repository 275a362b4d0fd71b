// Where a database named on the command line is read from. A file is read in place. "-" (standard
// input) and anything that cannot be read in place (a pipe, a terminal, a socket) are first copied
// to an unlinked temporary file, since the filter moves back and forth in a database; the copy
// disappears when the source is destroyed, however the program ends.
#pragma once

#include <string>

#include "host/table/error.h"

namespace qadb::host {

class DatabaseSource {
 public:
  DatabaseSource() = default;
  ~DatabaseSource();
  DatabaseSource(DatabaseSource &&other) noexcept;
  DatabaseSource(const DatabaseSource &) = delete;
  DatabaseSource &operator=(const DatabaseSource &) = delete;
  DatabaseSource &operator=(DatabaseSource &&) = delete;

  // name: a path, or "-". False with *error (the reason, without the name) when a copy was needed
  // and could not be made; a missing or unreadable file is left for the reader to report.
  bool Prepare(const std::string &name, Error *error);
  // The path to open: the name itself, or the copy's /proc/self/fd path.
  const std::string &path() const { return path_; }
  bool copied() const { return copy_ >= 0; }

 private:
  bool CopyFrom(int input, Error *error);

  std::string path_;
  int copy_ = -1;
};

}  // namespace qadb::host
