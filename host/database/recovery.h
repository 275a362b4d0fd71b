// Finding the records a broken chain hides. The chain is walked as the filter walks it; what no
// block it reaches covers (the rest of the file after an early end, the space inside and between
// the blocks it reaches) is searched for record blocks of this database by the rule in
// record_scan.h. A block found resumes a walk of the chain from there, as the filter reads on
// from it, for as long as the blocks it reaches are record blocks by the same rule. The result
// is a map of the file: the records to read in file order, each with where the filter's reading
// from it goes on, and the stretches beyond the chain's end that held nothing usable.
// Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/database/byte_source.h"
#include "host/database/chain_check.h"
#include "host/database/record_scan.h"

namespace qadb::host {

enum class RecordOrigin : uint8_t {
  kChain,         // reached by the chain
  kBeyondChain,   // found after the chain's early end
  kOutsideChain,  // found in space the chain passes over (inside or between its blocks)
};

struct MappedRecord {
  uint32_t pos = 0;   // the block's first byte
  uint32_t next = 0;  // the record the filter reads next when it reads on from this one; 0: none
  RecordOrigin origin = RecordOrigin::kChain;
  bool skips = false;  // read with every second field left out
};

// Bytes [from, to).
struct Stretch {
  uint64_t from = 0;
  uint64_t to = 0;
};

// A run of record blocks found together: the first found by the search, the rest by the walk.
struct FoundRun {
  uint32_t first = 0;
  uint64_t end = 0;  // where the run's last block ends
  uint64_t records = 0;
  RecordOrigin origin = RecordOrigin::kBeyondChain;
};

struct RecoveryMap {
  uint64_t fileSize = 0;
  uint64_t chainEnd = 0;              // where the chain ends: a header it stops at, or the file's end
  uint64_t chainRecords = 0;          // records the chain reaches (those left out as damaged included)
  uint64_t chainEndBlocks = 0;        // blocks the chain reaches
  std::vector<MappedRecord> records;  // to read, in file order (the records left out are not here)
  std::vector<FoundRun> runs;         // in file order
  std::vector<Stretch> skipped;       // beyond the chain's end, in file order
  // Records the chain reaches that are left out, in file order: those that do not fit the record
  // layout (rules 3 to 5), and, once anything is found off the chain, those next to where the
  // chain breaks (its early end, or a block that is not a record) whose values do not read as
  // their types (rule 6).
  struct LeftOut {
    uint32_t pos = 0;
    bool layout = false;  // the layout does not fit; else the values do not read
  };
  std::vector<LeftOut> leftOut;
  uint32_t lastRecordPos = 0;  // the chain's last record

  uint64_t Found(RecordOrigin origin) const;
  uint64_t recovered() const {
    return Found(RecordOrigin::kBeyondChain) + Found(RecordOrigin::kOutsideChain);
  }
  bool chainEndsEarly() const { return chainEnd < fileSize; }
};

// The whole file: every record the chain reaches (but those numbered in leftOut, 1-based in chain
// order: the damaged ones the chain check names), and every one found beside them.
RecoveryMap MapWholeFile(ByteSource &file, const RecordRule &rule, const std::vector<uint64_t> &leftOut);

// Only what lies beyond a chain that ends early, the chain known from the chain check: the runs
// found after it, the stretches skipped, whether its last record is suspect.
RecoveryMap MapBeyondChain(ByteSource &file, const RecordRule &rule, const ChainReport &chain);

// For a file the filter refuses: when its chain ends early, before any record, and two record
// blocks in a row lie beyond the break (by the rule, the field count taken from the first one's
// own data offset), what that is in words; empty otherwise. The fields of those records are known only from describing blocks
// the chain reaches, so they cannot be read: the words say so.
std::string BrokenBeforeRecords(ByteSource &file, uint64_t fileSize);

// The damage a chain that ends early with records beyond it is, added to the chain check's report
// (nothing when the chain ends at the end of the file, or nothing is found beyond it).
void AddRecordsBeyondChain(const RecoveryMap &beyond, ChainReport *chain);

}  // namespace qadb::host
