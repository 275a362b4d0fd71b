/*
 * Settles the record count from the command line before the benchmark library parses what is left,
 * and builds the shared reference database from that count. The database is built once, at the
 * first request, and kept for the rest of the process, so a count set after that request would not
 * change it.
 */
#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reference_table.h"

namespace qadb::bench {
namespace {

uint64_t recordCount = kReferenceRecords;

constexpr char kRecordsFlag[] = "--records=";

}  // namespace

uint64_t ReferenceRecordCount() { return recordCount; }

const builder::BuiltDatabase &ReferenceDatabase() {
  static const builder::BuiltDatabase database = builder::Build(ReferencePlan(recordCount));
  return database;
}

int BenchMain(int argc, char **argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kRecordsFlag, sizeof kRecordsFlag - 1) == 0) {
      char *end = nullptr;
      unsigned long long value = std::strtoull(argv[i] + sizeof kRecordsFlag - 1, &end, 10);
      // A value with no digits, as in a bare --records=, parses as 0 and is refused by the same
      // test as a literal 0.
      if (end == nullptr || *end != '\0' || value == 0) {
        std::fprintf(stderr, "%s: --records needs a count of 1 or more\n", argv[0]);
        return 2;
      }
      recordCount = value;
      continue;
    }
    // Arguments kept for the library move down over the ones taken out: after `prog --records=5
    // --x`, --x sits in argv[1] and argc becomes 2.
    argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::AddCustomContext("reference_records", std::to_string(recordCount));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace qadb::bench
