// A whole host session on the input bytes as a database file: open, section, and sequential
// reading to the end, the host answering 0 to every break.
#include <cstddef>
#include <cstdint>

#include "checking_host.h"
#include "host_work.h"
#include "memory_io.h"
#include "qafilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  qadb::testing::MemoryIo io(data, size);
  qadb::fuzz::CheckingHost host;
  FilterInstance *instance = VwAllocProc();
  BufferedStream *stream = nullptr;
  VwLocalUp(io.io(), &stream, instance);
  host.Register(instance);
  FilterInfo info{};
  if (VwStreamOpen(stream, 0, 0, &info, instance) == VW_OPEN_OK) {
    VwStreamSection(stream, instance);
    VwStreamRead(stream, instance);
  }
  HostIo *back = nullptr;
  VwLocalDown(stream, &back);
  VwFreeProc(instance);
  if (!qadb::testing::WithinDeliveryBound(io))
    qadb::fuzz::Fail("the host delivered more than the bound on a session");
  return 0;
}
