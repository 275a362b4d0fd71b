// The rule that decides whether bytes the block chain did not reach hold a record block of this
// database, and the search for such blocks: a linear pass for the record kind byte (memchr), each
// candidate checked in bounded work. Nothing here reads through the filter; what the rule accepts
// the filter reads afterwards. Portable: builds for Linux and for 32-bit Windows.
//
// A block at byte P is a record block of a database with n fields when all of these hold:
//  1. the kind byte (P + 10) is 1;
//  2. the length L (P + 4, signed 16-bit) is positive and P + L lies inside the file;
//  3. the used length U (P + 6) is at least 11 + 3 + 2n and at most L;
//  4. the data offset (P + 12) is 3 + 2n, the layout of n fields;
//  5. the n field end offsets (P + 14 on) never decrease, the first is not below the data
//     offset and the last lies inside the used length (11 + end <= U);
//  6. every value, read where the filter reads it, reads as its field's type (an empty value
//     reads as any type; a text reads as text whatever it holds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/database/chain_walk.h"

namespace qadb::host {

// Whether the stored bytes of field k read as the field's type; supplied by the layer that knows
// the types' forms.
class ValueCheck {
 public:
  virtual ~ValueCheck() = default;
  virtual bool Reads(size_t field, std::string_view stored) const = 0;
};

struct RecordRule {
  uint64_t fileSize = 0;
  size_t fieldCount = 0;
  const ValueCheck *values = nullptr;  // null: rules 1 to 5 only
};

// What the rule reads of a block it accepts.
struct RecordBlockFacts {
  uint32_t next = 0;     // where the chain goes on: P + L
  uint32_t usedEnd = 0;  // P + U
  bool skips = false;    // read with every second field left out
};

// Rules 1 to 4 on the first 14 bytes of a block (the header and the data offset): cheap enough
// for every candidate of a pass over noise.
bool HeaderFits(const uint8_t *header, uint64_t pos, const RecordRule &rule);

// The whole rule for the block at pos, read through `bytes` (whose window holds a block whole).
bool IsRecordBlock(ByteWindow &bytes, uint32_t pos, const RecordRule &rule, RecordBlockFacts *facts);

// The window a pass reads a stretch through: the pieces it reads at once.
inline constexpr size_t kRecordScanWindow = 256u << 10;

// The first position in [from, to) at which a record block starts by the rule; `to` when there is
// none. Reads the stretch once, in pieces of `scan`'s window; candidates that pass HeaderFits are
// checked whole through `bytes` (another window, of at least kMaxBlockLength bytes, so the pass keeps its
// place).
uint64_t FindRecordBlock(ByteWindow &scan, ByteWindow &bytes, uint64_t from, uint64_t to,
                         const RecordRule &rule, RecordBlockFacts *facts);

}  // namespace qadb::host
