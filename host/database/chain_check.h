// Whether a database file is whole: the host walks the block chain as the filter will, over the
// file's bytes, and finds what a cut or damaged file shows. A record block that runs past the end
// of the file, a record whose fields run past it, or a chain that ends inside a block header make
// the database damaged; the filter would read the missing bytes as padding, or lose the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/database/skipping_records.h"

namespace qadb::host {

class FileIo;

struct Damage {
  uint64_t record = 0;       // 1-based, in the order the filter delivers records
  bool delivered = false;    // the filter delivers a row for it (made partly of padding)
  std::string what;          // "record 7 is cut short: ..."
  bool beyondChain = false;  // the chain ends early with records beyond it (recovery.h)
};

struct ChainReport {
  uint64_t records = 0;  // record blocks the filter will deliver, whole or not
  std::vector<Damage> damage;
  SkippingRecords skipping;      // the records read with every second field left out
  bool structureBlock = false;   // the chain holds the block that names the layout
  bool endsAtEndOfFile = false;  // the chain ends where the file does, at a block's start
  uint64_t end = 0;              // the header the chain ends at (or the block that runs past the end)
  uint32_t lastRecordPos = 0;    // the block of the chain's last record; 0 when it has none
  uint64_t recordsBeyond = 0;    // record blocks found after a chain that ends early (recovery.h)
  bool whole() const { return damage.empty(); }
};

// The walk is the host's ChainWalk, so it ends where the filter's does. fieldCount: the fields the
// filter reports, each with an end offset in every record. onRecord, when given, is told the
// position of every record block in chain order as the walk finds it, and whether its record
// skips every second field (the ranges one database is read in by several filter instances come
// from this walk).
ChainReport CheckChain(FileIo &file, size_t fieldCount,
                       const std::function<void(uint32_t, bool)> &onRecord = nullptr);

// How far the filter reads for the record whose block starts at blockPos: the end of its block, or
// beyond where its fields run on; a reading of that record alone needs no byte past it.
uint64_t RecordReadEnd(FileIo &file, uint32_t blockPos, size_t fieldCount, bool skips);

// For a file the filter refuses: where it was cut, when its beginning is a database's (the chain
// holds the block that names the layout and ends with the file, before any record block); empty
// for a file that is not a database.
std::string CutBeforeFirstRecord(FileIo &file);

}  // namespace qadb::host
