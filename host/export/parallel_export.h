// Reading one database's records with several threads. The record blocks are found by one walk
// over the chain's headers, on a thread of its own while the reading goes on; ranges of records go
// to several filter instances, each over its own file descriptor, which convert them into memory;
// the ranges are written out in record order, so the output is byte for byte that of one thread.
// Only a bounded window of ranges is held at any time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/export/export_job.h"
#include "host/values/stored_values.h"

namespace qadb::host {


// Whether the export can be split: CSV, TSV or JSON Lines, no record limit, and a file large
// enough for the threads to pay.
bool ParallelExportFits(const ExportOptions &options, uint64_t fileSize, const SplitSettings &split = {});

struct ParallelReading {
  bool ok = true;
  std::string error;  // one line, naming the file; empty for a failed write
  uint64_t rows = 0;
  uint64_t droppedCells = 0;
};

// Reads every record of the database at `in` (a whole one: its chain checked) with `threads`
// filter instances, from the record block at `first` on, and writes the rows to `file` in record
// order, as the export's own writer would after the header it has written. The doubts of typed
// values go to `values` (null: display values).
ParallelReading ReadRecordsInParallel(const FilterLibrary &library, const std::string &in,
                                      const ExportOptions &options, const std::string &table, unsigned threads,
                                      uint32_t first, std::FILE *file, StoredValues *values, Progress *progress,
                                      size_t job, const SplitSettings &split = {});

}  // namespace qadb::host
