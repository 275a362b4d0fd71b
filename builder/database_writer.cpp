/*
 * Wraps a file sink and a chain writer so that records can be written one by one as they arrive.
 * Construction writes the leading blocks, Append passes each record on, and Finish ends the chain
 * and keeps the file; after that, both calls throw.
 */
#include "database_writer.h"

#include <stdexcept>

#include "byte_sink.h"
#include "chain_writer.h"

namespace qadb::builder {
namespace {

// Runs while State's copy is being initialized, so a refused description never gets as far as
// creating or truncating a file.
const DatabasePlan &WithoutRecords(const DatabasePlan &desc) {
  if (!desc.records.empty()) {
    throw std::invalid_argument("a DatabaseWriter takes its records through Append, not in the DatabasePlan");
  }
  return desc;
}

}  // namespace

// The writer keeps its own copy of the description, which the chain writer reads for every record.
struct DatabaseWriter::State {
  template <typename Target>
  State(Target target, const DatabasePlan &description)
      : desc(WithoutRecords(description)), sink(target), chain(desc, sink) {}

  // The order of these members matters: chain refers to desc and sink and already writes in its
  // constructor, so both must be built before it.
  DatabasePlan desc;
  detail::FileSink sink;
  detail::ChainWriter chain;
  bool finished = false;
};

DatabaseWriter::DatabaseWriter(const std::string &path, const DatabasePlan &desc)
    : state_(std::make_unique<State>(path, desc)) {}

DatabaseWriter::DatabaseWriter(std::FILE *file, const DatabasePlan &desc)
    : state_(std::make_unique<State>(file, desc)) {}

DatabaseWriter::~DatabaseWriter() = default;

uint32_t DatabaseWriter::Append(const RecordPlan &record) {
  if (state_->finished) throw std::logic_error("DatabaseWriter::Append after Finish");
  return state_->chain.AppendRecord(record);
}

void DatabaseWriter::Finish() {
  if (state_->finished) throw std::logic_error("DatabaseWriter::Finish called twice");
  // Set before the work, so a Finish that fails cannot be retried on a half-ended chain.
  state_->finished = true;
  state_->chain.Finish();
  state_->sink.Keep();
}

uint64_t DatabaseWriter::recordCount() const { return state_->chain.recordCount(); }

}  // namespace qadb::builder
