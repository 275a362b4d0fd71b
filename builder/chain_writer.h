// Writes the block chain in order to a sink: everything before the records when constructed, then
// one record block per AppendRecord, then what follows the records on Finish. Build, WriteDatabase and
// DatabaseWriter all write through it.
#pragma once

#include <cstdint>
#include <vector>

#include "byte_sink.h"
#include "database_builder.h"

namespace qadb::builder::detail {

// Where the blocks other than the records went (0 for an omitted block).
struct ChainPositions {
  uint32_t structurePos = 0, headerPos = 0, fieldDefPos = 0, fieldNamePos = 0;
  std::vector<uint32_t> nameContinuationPos;
  std::vector<uint32_t> extraBlockPos;  // one per DatabasePlan::extraBlocks entry
};

class ChainWriter {
 public:
  // Writes the blocks before the records. desc.records is not read; desc and out must outlive the writer.
  ChainWriter(const DatabasePlan &desc, ByteSink &out);

  // Writes the record's block (and, after the first, the AfterFirstRecord extra blocks) and returns its
  // position. A record refused with std::invalid_argument writes nothing.
  uint32_t AppendRecord(const RecordPlan &record);
  // Writes the blocks after the records and flushes the sink.
  void Finish();

  const ChainPositions &positions() const { return positions_; }
  uint64_t recordCount() const { return recordCount_; }

 private:
  void AppendExtras(BlockPlace place);

  const DatabasePlan &spec_;
  ByteSink &out_;
  ChainPositions positions_;
  uint64_t recordCount_ = 0;
};

}  // namespace qadb::builder::detail
