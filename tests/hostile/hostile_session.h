// One whole host session (open, section, sequential reading to the end, the host answering 0
// to every break) over a MemoryIo that poisons what its reads do not fill and stops a runaway
// session, and the rules every such session must keep whatever the file
// or the host does.
#pragma once

#include <cstdint>
#include <vector>

#include "host_work.h"
#include "memory_io.h"
#include "recording_host.h"

namespace qadb::hostile {

struct SessionResult {
  uint32_t open = 0;
  uint32_t section = 0;
  uint32_t read = 0;
  std::vector<testing::SoEvent> events;
  bool runaway = false;
};

SessionResult RunSession(testing::MemoryIo &io);

// Adds a gtest failure for every rule the session broke: open gives 0 or 10 and a file that
// did not open gets no output; an opened file gets its section and field list, then records,
// each ended by a break, and exactly one end-of-data break as the very last call; section and
// read give 0; no cell, chunk or name holds a byte that did not come from the file (the poison);
// chunks are at most 129 characters; and the session ended on its own.
void ExpectSessionRules(const SessionResult &result, uint8_t poison);

// Adds a gtest failure when the host delivered more than the bound on a session's work.
void ExpectWithinDeliveryBound(testing::MemoryIo &io);

// RunSession over the bytes with these host options, checked with ExpectSessionRules.
SessionResult RunChecked(const std::vector<uint8_t> &bytes, testing::MemoryIoOptions options = {},
                         testing::PositionReport report = testing::PositionReport::kTrue);

// The options of a hostile session over bytes: the poison is a byte the file does not hold, and
// the session is stopped after a bound on host calls.
testing::MemoryIoOptions HostileOptions(const std::vector<uint8_t> &bytes,
                                        testing::MemoryIoOptions options = {});

}  // namespace qadb::hostile
