#include "host/database/recovery.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "host/database/chain_walk.h"
#include "qaformat/layout.h"

namespace qadb::host {
namespace {

// The validating window holds any block whole and moves forward with the walks.
constexpr size_t kBlockWindow = 1u << 20;
constexpr size_t kNone = ~size_t{0};

bool Describes(uint16_t kind) {
  return kind == qaformat::kOlderNameKind || kind == qaformat::kHeaderKind || kind == qaformat::kDefinitionKind ||
         kind == qaformat::kStructureKind || kind == qaformat::kNewerNameKind;
}

class Mapper {
 public:
  Mapper(ByteSource &file, const RecordRule &rule)
      : rule_(rule), bytes_(file, kBlockWindow), scan_(file, kRecordScanWindow) {
    map_.fileSize = rule.fileSize;
  }

  // The chain from its first block: what it reaches is covered, its records are read as they are.
  void WalkChain(const std::vector<uint64_t> &leftOut) {
    ChainWalk walk(bytes_);
    const BlockHeader &block = walk.header();
    size_t previous = kNone;
    map_.chainEnd = map_.fileSize;
    while (true) {
      if (!walk.Next() || block.next > map_.fileSize) {
        map_.chainEnd = std::min<uint64_t>(block.start, map_.fileSize);
        break;
      }
      ++map_.chainEndBlocks;
      uint32_t usedEnd = std::clamp(block.end, block.start + qaformat::kBlockHeaderSize, block.next);
      if (block.kind == qaformat::kRecordKind) {
        ++map_.chainRecords;
        map_.lastRecordPos = block.start;
        Cover(block.start, usedEnd);
        if (std::binary_search(leftOut.begin(), leftOut.end(), map_.chainRecords)) continue;
        bool skips = qaformat::SkipsEverySecondField(
            block.flagA, block.flagB, static_cast<uint8_t>(bytes_.Byte(uint64_t{block.start} + qaformat::kRecordFlagPos)));
        if (previous != kNone) map_.records[previous].next = block.start;
        previous = map_.records.size();
        map_.records.push_back({block.start, 0, RecordOrigin::kChain, skips});
      } else if (Describes(block.kind)) {
        Cover(block.start, block.next);
      }
      // Blocks of other kinds are stepped over by the reader: their bytes are searched too.
    }
  }

  // The chain as the chain check found it: its end and its last record.
  void TakeChain(const ChainReport &chain) {
    map_.chainEnd = std::min<uint64_t>(chain.end, map_.fileSize);
    map_.chainRecords = chain.records;
    map_.lastRecordPos = chain.lastRecordPos;
  }

  // Searches what is not covered from `from` on; found runs are covered as they are walked.
  void Search(uint64_t from) {
    uint64_t at = std::max<uint64_t>(from, qaformat::kFirstBlockPos);
    while (at < map_.fileSize) {
      auto after = covered_.upper_bound(static_cast<uint32_t>(at));
      if (after != covered_.begin() && std::prev(after)->second > at) {
        at = std::prev(after)->second;
        continue;
      }
      uint64_t gapEnd = after == covered_.end() ? map_.fileSize : after->first;
      RecordBlockFacts facts;
      uint64_t found = FindRecordBlock(scan_, bytes_, at, gapEnd, rule_, &facts);
      Skipped(at, found);
      if (found >= gapEnd) {
        at = gapEnd;
        continue;
      }
      WalkRun(static_cast<uint32_t>(found), facts);
      at = facts.usedEnd;
    }
  }

  // Whether the chain's last record, when its block ends where the chain does, reads as a record
  // block of this database; one that does not is left out once anything is found beyond.
  void CheckLastRecord() {
    if (map_.chainRecords == 0 || !map_.chainEndsEarly() || map_.recovered() == 0) return;
    uint32_t pos = map_.lastRecordPos;
    auto length = static_cast<int16_t>(bytes_.Word(uint64_t{pos} + qaformat::kBlockLengthPos));
    if (length <= 0 || pos + static_cast<uint64_t>(length) != map_.chainEnd) return;
    map_.lastRecordSuspect = !IsRecordBlock(bytes_, pos, rule_, nullptr);
  }

  RecoveryMap Finish() {
    if (map_.lastRecordSuspect) {
      auto last = std::find_if(map_.records.begin(), map_.records.end(),
                               [&](const MappedRecord &r) { return r.pos == map_.lastRecordPos; });
      if (last != map_.records.end()) map_.records.erase(last);
      for (MappedRecord &r : map_.records) {
        if (r.next == map_.lastRecordPos) r.next = 0;
      }
    }
    std::sort(map_.records.begin(), map_.records.end(),
              [](const MappedRecord &a, const MappedRecord &b) { return a.pos < b.pos; });
    std::sort(map_.runs.begin(), map_.runs.end(), [](const FoundRun &a, const FoundRun &b) { return a.first < b.first; });
    return std::move(map_);
  }

 private:
  void Cover(uint64_t from, uint64_t to) {
    if (to > from) covered_.emplace_hint(covered_.end(), static_cast<uint32_t>(from), static_cast<uint32_t>(to));
  }
  bool Overlaps(uint64_t from, uint64_t to) const {
    auto after = covered_.upper_bound(static_cast<uint32_t>(from));
    if (after != covered_.begin() && std::prev(after)->second > from) return true;
    return after != covered_.end() && after->first < to;
  }

  // Bytes beyond the chain's end that held nothing usable, joined to the stretch before when they
  // follow it.
  void Skipped(uint64_t from, uint64_t to) {
    from = std::max(from, map_.chainEnd);
    if (to <= from) return;
    if (!map_.skipped.empty() && map_.skipped.back().to == from) {
      map_.skipped.back().to = to;
    } else {
      map_.skipped.push_back({from, to});
    }
  }

  // From a block the search found, the walk the filter makes when it reads on from it: every
  // record block it reaches by the rule, until a block that is not one, a covered one, or the end.
  void WalkRun(uint32_t first, const RecordBlockFacts &firstFacts) {
    RecordOrigin origin = first >= map_.chainEnd ? RecordOrigin::kBeyondChain : RecordOrigin::kOutsideChain;
    FoundRun run{first, firstFacts.next, 1, origin};
    Cover(first, firstFacts.usedEnd);
    map_.records.push_back({first, 0, origin, firstFacts.skips});
    size_t previous = map_.records.size() - 1;
    ChainWalk walk(bytes_, firstFacts.next);
    const BlockHeader &block = walk.header();
    while (walk.Next() && block.kind == qaformat::kRecordKind) {
      RecordBlockFacts facts;
      if (block.next > map_.fileSize || Overlaps(block.start, block.next)) break;
      if (!IsRecordBlock(bytes_, block.start, rule_, &facts)) break;
      Cover(block.start, facts.usedEnd);
      map_.records[previous].next = block.start;
      map_.records.push_back({block.start, 0, origin, facts.skips});
      previous = map_.records.size() - 1;
      run.end = facts.next;
      ++run.records;
    }
    map_.runs.push_back(run);
  }

  const RecordRule &rule_;
  ByteWindow bytes_;
  ByteWindow scan_;
  std::map<uint32_t, uint32_t> covered_;  // [first, end) of what the reader uses
  RecoveryMap map_;
};

}  // namespace

uint64_t RecoveryMap::Found(RecordOrigin origin) const {
  uint64_t n = 0;
  for (const FoundRun &run : runs) {
    if (run.origin == origin) n += run.records;
  }
  return n;
}

RecoveryMap MapWholeFile(ByteSource &file, const RecordRule &rule, const std::vector<uint64_t> &leftOut) {
  Mapper mapper(file, rule);
  mapper.WalkChain(leftOut);
  mapper.Search(qaformat::kFirstBlockPos);
  mapper.CheckLastRecord();
  return mapper.Finish();
}

RecoveryMap MapBeyondChain(ByteSource &file, const RecordRule &rule, const ChainReport &chain) {
  Mapper mapper(file, rule);
  mapper.TakeChain(chain);
  mapper.Search(chain.end);
  mapper.CheckLastRecord();
  return mapper.Finish();
}

void AddRecordsBeyondChain(const RecoveryMap &beyond, ChainReport *chain) {
  uint64_t found = beyond.Found(RecordOrigin::kBeyondChain);
  if (!beyond.chainEndsEarly() || found == 0) return;
  chain->recordsBeyond = found;
  chain->damage.push_back({chain->records + 1, false,
                           "the chain ends at byte " + std::to_string(beyond.chainEnd) +
                               ", before the end of the file (byte " + std::to_string(beyond.fileSize) + "), with " +
                               std::to_string(found) + (found == 1 ? " record" : " records") + " beyond it"});
  if (beyond.lastRecordSuspect) {
    chain->damage.push_back({chain->records, true,
                             "record " + std::to_string(chain->records) + " (its block at byte " +
                                 std::to_string(beyond.lastRecordPos) +
                                 ", where the chain ends) does not read as a record of this database"});
  }
}

}  // namespace qadb::host
