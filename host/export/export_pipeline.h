// The stages the filter's table passes through on its way out, built once and always in this
// order: the damaged records left out (salvage), the stored values of typed fields checked
// (--values stored), then the last stage: the export's feed to a writer, or a front end's own
// consumer (Python's table). A damaged record is left out before its values are looked at, so no
// warning names a record that was not written; the records after it keep their numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/database/database_schema.h"
#include "host/export/damaged_rows.h"
#include "host/export/export_job.h"
#include "host/output/progress.h"
#include "host/values/stored_values.h"
#include "host/writers/writer_stage.h"

namespace qadb::host {

class OutputBuffer;

// The writer of the options' format: text formats write into `text`, the others the file at
// `path` (null when this build has no such writer).
std::unique_ptr<TableWriter> MakeExportWriter(const ExportOptions &options, const std::string &table,
                                              OutputBuffer *text, const std::string &path);

// What the export adds to the writer's feed besides the rows.
struct FeedExtras {
  const std::vector<Field> *textColumns = nullptr;  // the columns SQL must declare as text
  Progress *progress = nullptr;                     // told of each row written
  size_t job = 0;
};

class ExportPipeline {
 public:
  // The stages in front of a consumer of the front end's own.
  ExportPipeline(TableStage &last, ValueMode values, bool keepEmptyText);
  // The export's: the last stage feeds the writer, with the options' conversion and limit.
  ExportPipeline(TableWriter &writer, const ExportOptions &options, const DatabaseSchema &schema,
                 const FeedExtras &extras = {});
  ~ExportPipeline();
  ExportPipeline(const ExportPipeline &) = delete;
  ExportPipeline &operator=(const ExportPipeline &) = delete;

  // Where the reader delivers the table. Until LeaveOut every stage is there; after it, the step
  // that leaves records out only when there are some to leave out.
  TableStage &input();
  // The damaged records to leave out (numbers from 1, sorted), before the records are read.
  void LeaveOut(std::vector<uint64_t> damaged);
  // For a reading that starts further on (a range of the records): the number of its first.
  void StartAtRecord(uint64_t record);
  // The stored values' stage; null for display values.
  StoredValues *values() { return values_ ? &*values_ : nullptr; }
  const StoredValues *values() const { return values_ ? &*values_ : nullptr; }
  // The export's feed to the writer (its rows, column names, whether it began or failed); only
  // in a pipeline to a writer.
  const WriterStage &feed() const;

 private:
  class Feed;
  ExportPipeline(std::unique_ptr<Feed> feed, ValueMode values, bool keepEmptyText);
  void Connect(ValueMode values, bool keepEmptyText);

  std::unique_ptr<Feed> feed_;  // the export's last stage
  TableStage &last_;
  std::optional<StoredValues> values_;
  DamagedRowsLeftOut salvaged_;
  bool leaveOut_ = true;  // whether input() goes through salvaged_
};

}  // namespace qadb::host
