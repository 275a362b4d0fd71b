// What every benchmark program shares: the number of reference records to use (--records=N,
// default 1,000,000; the test suite's smoke runs pass a tiny N) and the reference database, built
// once in memory on first use.
#pragma once

#include <cstdint>

#include "database_builder.h"

namespace qadb::bench {

uint64_t ReferenceRecordCount();
const builder::BuiltDatabase &ReferenceDatabase();

// Takes --records=N out of the arguments, then runs the registered benchmarks.
int BenchMain(int argc, char **argv);

}  // namespace qadb::bench

#define QADB_BENCH_MAIN() \
  int main(int argc, char **argv) { return qadb::bench::BenchMain(argc, argv); }
