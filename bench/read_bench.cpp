// The filter alone: a whole VwStreamRead of the reference table from memory, with SO routines
// that only count, at stream buffers of 2, 8 and 64 KiB (host option 112).
#include <benchmark/benchmark.h>

#include "bench_main.h"
#include "counting_host.h"

namespace qadb::bench {
namespace {

void StreamRead(benchmark::State &state) {
  const builder::BuiltDatabase &database = ReferenceDatabase();
  CountingSession session(database.bytes.data(), database.bytes.size(),
                          static_cast<uint32_t>(state.range(0)));
  if (!session.Open()) {
    state.SkipWithError("the reference database does not open");
    return;
  }
  for (auto _ : state) {
    session.ReadAll();
    benchmark::DoNotOptimize(session.counts);
  }
  if (session.counts.records != database.recordBlockPos.size()) {
    state.SkipWithError("not every record was delivered");
    return;
  }
  auto iterations = static_cast<double>(state.iterations());
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(session.counts.records) * iterations,
                                                   benchmark::Counter::kIsRate);
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(session.counts.cells) * iterations, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(database.bytes.size()) * state.iterations());
}
BENCHMARK(StreamRead)->ArgName("buffer_kib")->Arg(2)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qadb::bench

QADB_BENCH_MAIN()
