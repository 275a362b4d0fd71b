// The cell converters alone: the first bytes are the display settings and the field's
// descriptor, the rest is the field's stored value. The stored length may claim more bytes than
// follow, so reading past the end of the data is exercised too.
#include <cstddef>
#include <cstdint>

#include "checking_host.h"
#include "filter/instance.h"
#include "host_work.h"
#include "memory_io.h"
#include "records/converters.h"

namespace {

// Input layout: [0..6] currency symbol, currency position, currency space, money decimals,
// decimal style, time format, date format; [7] field type, [8] decimals, [9] grouping,
// [10..11] stored length (signed), [12] short-read limit, then the stored bytes.
constexpr size_t kSettingsSize = 13;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < kSettingsSize) return -1;
  qadb::testing::MemoryIoOptions options;
  options.maxReadBytes = data[12];
  qadb::testing::MemoryIo io(data + kSettingsSize, size - kSettingsSize, options);
  qadb::fuzz::CheckingHost host;
  FilterInstance *instance = VwAllocProc();
  BufferedStream *stream = nullptr;
  VwLocalUp(io.io(), &stream, instance);
  host.Register(instance);

  FilterState &state = instance->state;
  state.stream = stream;
  state.currencySymbol = data[0];
  state.currencyPosition = data[1];
  state.currencySpace = data[2];
  state.moneyDecimals = data[3];
  state.decimalStyle = data[4];
  state.timeFormat = data[5];
  state.dateFormat = data[6];
  // Types 1 to 7 as the definitions give them, the text converter for anything else.
  uint8_t type = data[7];
  FieldDescriptor &field = state.fields[0];
  field.type = type;
  field.decimals = data[8];
  field.groupDigits = data[9];
  field.length = static_cast<int16_t>(data[10] | data[11] << 8);
  StreamSeek(stream, 0);
  ConvertCell(instance, field);

  HostIo *back = nullptr;
  VwLocalDown(stream, &back);
  VwFreeProc(instance);
  if (!qadb::testing::WithinDeliveryBound(io))
    qadb::fuzz::Fail("the host delivered more than the bound on a cell");
  return 0;
}
