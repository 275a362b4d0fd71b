// The buffered stream alone, over the reference database in memory: every byte through
// StreamGetByte, and the same bytes taken a field-sized run at a time.
#include <benchmark/benchmark.h>

#include "bench_main.h"
#include "counting_host.h"
#include "io/buffered_stream.h"
#include "records/stream_runs.h"

namespace qadb::bench {
namespace {

constexpr int kRunBytes = 24;  // about a short text field

// Frame shared by both benchmarks: readAll gets the stream at byte 0 and the number of bytes, and
// returns a sum. Handing that sum to DoNotOptimize keeps the compiler from dropping the work as
// unused. The session is not opened as a database, since only its stream is needed.
template <typename ReadAll>
void OverReferenceBytes(benchmark::State &state, ReadAll readAll) {
  const builder::BuiltDatabase &database = ReferenceDatabase();
  CountingSession session(database.bytes.data(), database.bytes.size(),
                          static_cast<uint32_t>(state.range(0)));
  if (session.stream == nullptr) {
    state.SkipWithError("no stream");
    return;
  }
  auto size = static_cast<uint32_t>(database.bytes.size());
  for (auto _ : state) {
    // The previous iteration left the stream at or near the end, so each one has to go back to the
    // start.
    StreamSeek(session.stream, 0);
    benchmark::DoNotOptimize(readAll(session.stream, size));
  }
  state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
}

void StreamGetByteLoop(benchmark::State &state) {
  OverReferenceBytes(state, [](BufferedStream *stream, uint32_t size) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) sum += StreamGetByte(stream);
    return sum;
  });
}
BENCHMARK(StreamGetByteLoop)->ArgName("buffer_kib")->Arg(2)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

void StreamReadBytesRuns(benchmark::State &state) {
  OverReferenceBytes(state, [](BufferedStream *stream, uint32_t size) {
    char field[kRunBytes];
    uint32_t sum = 0;
    // Takes whole runs only, so fewer than 24 bytes may stay unread at the end: 100 bytes give 4
    // runs and leave 4.
    for (uint32_t left = size; left >= kRunBytes; left -= kRunBytes) {
      StreamReadBytes(stream, field, kRunBytes);
      // One byte of each run goes into the sum, which ties the result to the reads while adding
      // little work of its own.
      sum += static_cast<uint8_t>(field[0]);
    }
    return sum;
  });
}
BENCHMARK(StreamReadBytesRuns)->ArgName("buffer_kib")->Arg(2)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qadb::bench

QADB_BENCH_MAIN()
