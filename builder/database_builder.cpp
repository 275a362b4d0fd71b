/*
 * Turns a complete description into a database in one call, in memory or in a file. Both ways
 * construct a ChainWriter, append the records in order and finish it, so the bytes are the same.
 */
#include "database_builder.h"

#include "byte_sink.h"
#include "chain_writer.h"

namespace qadb::builder {

BuiltDatabase Build(const DatabasePlan &desc) {
  BuiltDatabase built;
  detail::VectorSink sink(built.bytes);
  detail::ChainWriter chain(desc, sink);
  for (const RecordPlan &record : desc.records) built.recordBlockPos.push_back(chain.AppendRecord(record));
  chain.Finish();
  // Read after Finish, since the AtEnd extra blocks get their positions only there.
  const detail::ChainPositions &positions = chain.positions();
  built.structurePos = positions.structurePos;
  built.headerPos = positions.headerPos;
  built.fieldDefPos = positions.fieldDefPos;
  built.fieldNamePos = positions.fieldNamePos;
  built.nameContinuationPos = positions.nameContinuationPos;
  built.extraBlockPos = positions.extraBlockPos;
  return built;
}

std::vector<uint8_t> BuildDatabase(const DatabasePlan &desc) { return Build(desc).bytes; }

void WriteDatabase(const DatabasePlan &desc, const std::string &path) {
  detail::FileSink sink(path);
  detail::ChainWriter chain(desc, sink);
  for (const RecordPlan &record : desc.records) chain.AppendRecord(record);
  chain.Finish();
  // Reached only when every step succeeded; an earlier exception destroys the sink, which removes
  // the partial file.
  sink.Keep();
}

}  // namespace qadb::builder
