// Exporting one database with several threads. The chain's record blocks are found by one walk
// over their headers, on a thread of its own while the reading goes on; ranges of records go to
// several filter instances, each over its own file descriptor, which convert them into memory;
// the ranges are written out in record order, so the output is byte for byte that of one thread.
// Only a bounded window of ranges is held at any time.
#pragma once

#include <cstdint>

#include "host/export/export_job.h"

namespace qadb::host {

struct SplitSettings {
  uint64_t smallestFile = 4u << 20;  // below this the threads cost more than they save
  // Input bytes one range of records covers: a few hundred KB of output each, so the window of
  // ranges held at once (two for each thread, and two more) stays a few MB.
  uint32_t rangeBytes = 128u << 10;
};

// Whether the export can be split: a text format, no record limit, and a file large enough for
// the threads to pay.
bool ParallelExportFits(const ExportOptions &options, uint64_t fileSize, const SplitSettings &split = {});

ExportOutcome ExportOneParallel(const FilterLibrary &library, const ExportTask &task,
                                const ExportOptions &options, unsigned threads, Progress *progress = nullptr,
                                size_t job = 0, const SplitSettings &split = {});

}  // namespace qadb::host
