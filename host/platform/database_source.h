// Where a database named on the command line is read from. A file is read in place. "-" (standard
// input) and anything that cannot be read in place (a pipe, a terminal, a socket) are first copied
// to an unlinked temporary file, since the filter moves back and forth in a database; the copy
// disappears when the source is destroyed, however the program ends.
#pragma once

#include <cstdint>
#include <string>

#include "host/table/error.h"

namespace qadb::host {

class DatabaseSource {
 public:
  // A copy stops here: a database's block positions are 32-bit, so more cannot be one, and an
  // endless source (a pipe that never closes, /dev/zero) must not fill the temporary folder.
  static constexpr uint64_t kLargestCopy = 0xFFFFFFFFull;
  static constexpr const char *kTooLarge =
      "more than 4 GiB arrived, more than a database can address (its positions are 32-bit)";

  DatabaseSource() = default;
  ~DatabaseSource();
  DatabaseSource(DatabaseSource &&other) noexcept;
  DatabaseSource(const DatabaseSource &) = delete;
  DatabaseSource &operator=(const DatabaseSource &) = delete;
  DatabaseSource &operator=(DatabaseSource &&) = delete;

  // name: a path, or "-". False with *error (the reason, without the name) when a copy was needed
  // and could not be made or would pass largest bytes; a missing or unreadable file is left for the
  // reader to report.
  bool Prepare(const std::string &name, Error *error, uint64_t largest = kLargestCopy);
  // The path to open: the name itself, or the copy's /proc/self/fd path.
  const std::string &path() const { return path_; }
  bool copied() const { return copy_ >= 0; }

 private:
  bool CopyFrom(int input, uint64_t largest, Error *error);

  std::string path_;
  int copy_ = -1;
};

}  // namespace qadb::host
