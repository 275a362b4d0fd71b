// Writes a database one record at a time, straight to a file, so that memory stays flat however many
// records there are. The bytes equal what BuildDatabase makes of the same description with the
// records in it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "database_builder.h"

namespace qadb::builder {

class DatabaseWriter {
 public:
  // Both constructors write every block that comes before the records, and throw what Build throws
  // for them; std::invalid_argument also when desc.records is not empty (records come through Append).
  //
  // Creates (or truncates) the file at path; std::runtime_error when it cannot. A writer destroyed
  // before Finish has returned removes the file again, so a failed database leaves nothing behind.
  DatabaseWriter(const std::string &path, const DatabasePlan &desc);
  // Writes to the caller's open file, which it neither closes nor removes.
  DatabaseWriter(std::FILE *file, const DatabasePlan &desc);
  ~DatabaseWriter();
  DatabaseWriter(const DatabaseWriter &) = delete;
  DatabaseWriter &operator=(const DatabaseWriter &) = delete;

  // Writes the record's block, and after the first record the AfterFirstRecord extra blocks. Returns
  // the block's position. Throws std::invalid_argument, having written nothing, for a record the format
  // cannot hold, and std::runtime_error on I/O errors.
  uint32_t Append(const RecordPlan &record);
  // Writes the AtEnd extra blocks and the zero-length end block if asked for, flushes, and closes a
  // file the writer created. Throws std::runtime_error on I/O errors. Append may not follow.
  void Finish();

  uint64_t recordCount() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qadb::builder
