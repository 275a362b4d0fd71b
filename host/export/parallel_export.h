// Reading one database's records with several threads. The record blocks are found by one walk
// over the chain's headers, on a thread of its own while the reading goes on; ranges of records go
// to several filter instances, each over its own file descriptor, which convert them into memory;
// the ranges are written out in record order, so the output is byte for byte that of one thread.
// Only a bounded window of ranges is held at any time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "host/database/skipping_records.h"
#include "host/export/export_job.h"
#include "host/values/stored_values.h"

namespace qadb::host {

// Whether the export can be split: CSV, TSV or JSON Lines, no record limit, and a file large
// enough for the threads to pay.
bool ParallelExportFits(const ExportOptions &options, uint64_t fileSize, const SplitSettings &split = {});

struct RecordRange {
  uint32_t first = 0;        // block position of the range's first record
  uint32_t last = 0;         // and of its last one, unless open
  bool open = false;         // the chain's last range: read on until the filter's reading ends
  uint64_t firstRecord = 1;  // the number of its first record, counted from 1
  SkippingRecords skipping;  // its records that skip every second field
};

// Makes ranges of about rangeBytes of records from the record blocks' positions in chain order.
// The last range is left open, so that whatever the filter reads after the walk ended is read by
// one instance, as with one thread.
class RangeSplit {
 public:
  // first: where the records begin (the range when there are none).
  RangeSplit(uint32_t first, uint32_t rangeBytes, std::function<void(const RecordRange &)> done);
  void Record(uint32_t pos, bool skips = false);
  void End();

 private:
  uint32_t rangeBytes_;
  std::function<void(const RecordRange &)> done_;
  RecordRange range_;
  uint64_t records_ = 0;
  uint32_t previous_ = 0;  // the last record's position
};

// Hands every range, in order, to the function it is given; run on a thread of its own, so that
// a walk over the chain goes on while the ranges found so far are read. False gives the reading
// up (the walk found the database damaged).
using RangeSource = std::function<bool(const std::function<void(const RecordRange &)> &)>;

struct ParallelReading {
  bool ok = true;
  Error error;         // about the database, as `in` names it; none for a failed write
  int writeError = 0;  // the system's reason (errno) for a failed write, when it gave one
  uint64_t rows = 0;
  uint64_t droppedCells = 0;
};

// What a reading of one database by several threads is given.
struct ParallelPlan {
  const FilterLibrary &library;
  const std::string &path;  // the file to open
  const std::string &in;    // how complaints name it: "-" for standard input, whose copy path is
  const ExportOptions &options;
  const std::string &table;
  unsigned threads;               // filter instances reading at once
  const RangeSource &findRanges;  // the ranges of records, in order
  std::FILE *file;                // where the rows go, after the header the export has written
  StoredValues *values;           // where the doubts of typed values go; null: display values
  Progress *progress;
  size_t job;
};

// Reads the records range by range as plan.findRanges gives them, each range through the
// export's pipeline on a filter instance of its own, and writes the rows to plan.file in record
// order, as the export's own writer would.
ParallelReading ReadRecordsInParallel(const ParallelPlan &plan);

}  // namespace qadb::host
