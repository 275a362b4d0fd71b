// The host side of every fuzz target: SO routines that look at everything the filter hands
// over and abort on a cell that is not what the filter promises (a text without its NUL inside
// the cell buffer, a chunk longer than a chunk can be, a field name without its NUL). Reading
// every delivered byte also lets AddressSanitizer see a pointer that leaves the filter's memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/filter/so_host.h"
#include "qafilter.h"

namespace qadb::fuzz {

class CheckingHost : public so::SoHost<CheckingHost> {
 public:
  // VwSetUser with this host, then VwSetSoRtn for every routine the filter calls.
  void Register(FilterInstance *instance) { RegisterWith(instance, &VwSetUser, &VwSetSoRtn); }

  uint64_t cells = 0;
  uint64_t breaks = 0;
  uint64_t checksum = 0;       // keeps the reads of every delivered byte
  bool chunksPending = false;  // the last chunk said more follow

  uint32_t OnBreak(uint32_t kind, uint32_t value);
  void OnCellText(const char *text);
  void OnCellTextFirst(const char *chunk, uint32_t length, uint32_t more);
  void OnCellTextNext(const char *chunk, uint32_t length, uint32_t more);
  void OnFieldListBegin() { ExpectNoPendingChunks(); }
  void OnFieldListItem(const FieldInfo &field);
  void OnFieldListEnd() { ExpectNoPendingChunks(); }
  void OnSectionKind(uint32_t, uint32_t, uint32_t) {}

 private:
  void ExpectNoPendingChunks() const;
  void OnChunk(const char *chunk, uint32_t length, uint32_t more);
  void Consume(const char *bytes, size_t length);
};

// Aborts, naming what the filter did wrong, so that the fuzzer keeps the input.
[[noreturn]] void Fail(const char *what);

}  // namespace qadb::fuzz
