// Each cell converter alone, on the reference table's own values: cells per second. The field
// descriptors and display settings come from opening a reference database; the values are read
// from a stream over the column's stored bytes, as the record reader would hand them over.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_main.h"
#include "brelix.h"
#include "counting_host.h"
#include "filter/instance.h"
#include "records/converters.h"
#include "reference_table.h"

namespace qadb::bench {
namespace {

constexpr size_t kValues = 4096;
constexpr uint32_t kColumnBufferKib = 64;

struct Case {
  size_t field;          // index in the reference table
  int dateOrTimeFormat;  // -1: the database's own
};

// The column's values end to end, with where each begins.
struct StoredColumn {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> starts;
  std::vector<int16_t> lengths;
};

StoredColumn StoreColumn(size_t field) {
  StoredColumn column;
  for (const std::string &value : ReferenceRecords::Column(field, kValues)) {
    column.starts.push_back(static_cast<uint32_t>(column.bytes.size()));
    column.lengths.push_back(static_cast<int16_t>(value.size()));
    column.bytes.insert(column.bytes.end(), value.begin(), value.end());
  }
  return column;
}

void Convert(benchmark::State &state, Case which) {
  builder::BuiltDatabase database = builder::Build(ReferencePlan(1));
  CountingSession session(database.bytes.data(), database.bytes.size(), 0);
  if (!session.Open()) {
    state.SkipWithError("the reference database does not open");
    return;
  }
  StoredColumn column = StoreColumn(which.field);
  testing::MemoryIo columnIo(column.bytes.data(), column.bytes.size());
  UTSetGlobalOption(QAFILTER_OPTION_BUFFER_KIB, &kColumnBufferKib, sizeof kColumnBufferKib);
  BufferedStream *stream = StreamCreate(columnIo.io());
  UTClearGlobalOption(QAFILTER_OPTION_BUFFER_KIB);

  FilterState &filterState = session.instance->state;
  BufferedStream *own = filterState.stream;
  filterState.stream = stream;
  filterState.fieldGroupBase = 0;
  filterState.currentField = static_cast<int16_t>(which.field);
  FieldDescriptor &field = filterState.fields[which.field];
  if (which.dateOrTimeFormat >= 0) {
    auto code = static_cast<uint8_t>(which.dateOrTimeFormat);
    (field.type == kDate ? filterState.dateFormat : filterState.timeFormat) = code;
  }
  for (auto _ : state) {
    for (size_t i = 0; i < kValues; ++i) {
      StreamSeek(stream, column.starts[i]);
      field.length = column.lengths[i];
      ConvertCell(session.instance, field);
    }
  }
  filterState.stream = own;
  StreamDestroy(stream);
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(kValues * state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(column.bytes.size()) * state.iterations());
}

BENCHMARK_CAPTURE(Convert, name_text, Case{0, -1});
BENCHMARK_CAPTURE(Convert, city_text, Case{1, -1});
BENCHMARK_CAPTURE(Convert, notes_long_text, Case{2, -1});
BENCHMARK_CAPTURE(Convert, qty_number_grouped, Case{3, -1});
BENCHMARK_CAPTURE(Convert, ratio_number_2_decimals, Case{4, -1});
BENCHMARK_CAPTURE(Convert, amount_money_grouped, Case{5, -1});
BENCHMARK_CAPTURE(Convert, date_code_9, Case{6, -1});
BENCHMARK_CAPTURE(Convert, date_code_11_month_names, Case{6, 11});
BENCHMARK_CAPTURE(Convert, time_24_hour, Case{7, -1});
BENCHMARK_CAPTURE(Convert, time_12_hour, Case{7, 1});

}  // namespace
}  // namespace qadb::bench

QADB_BENCH_MAIN()
