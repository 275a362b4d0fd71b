#include "host/database/recovery.h"

#include <algorithm>
#include <cstring>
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
  return kind == qaformat::kOlderNameKind || kind == qaformat::kHeaderKind ||
         kind == qaformat::kDefinitionKind || kind == qaformat::kStructureKind ||
         kind == qaformat::kNewerNameKind;
}

class Mapper {
 public:
  Mapper(ByteSource &file, const RecordRule &rule)
      : rule_(rule), bytes_(file, WindowFor(kBlockWindow)), scan_(file, WindowFor(kRecordScanWindow)) {
    map_.fileSize = rule.fileSize;
  }

  // The chain from its first block: what it reaches is covered, its records are read as they are
  // (but those that do not fit the layout).
  void WalkChain(const std::vector<uint64_t> &leftOut) {
    ChainWalk walk(bytes_);
    const BlockHeader &block = walk.header();
    RecordRule layout = rule_;
    layout.values = nullptr;
    size_t previous = kNone;  // the last record read, while the block after it is still to come
    bool anyRecord = false;
    auto edge = [&] {
      if (previous != kNone) edges_.push_back(map_.records[previous].pos);
    };
    while (true) {
      if (!walk.Next() || block.next > map_.fileSize) {
        map_.chainEnd = std::min<uint64_t>(block.start, map_.fileSize);
        if (map_.chainEnd < map_.fileSize) edge();
        break;
      }
      ++map_.chainEndBlocks;
      if (block.kind != qaformat::kRecordKind) {
        // The describing blocks the filter reads lie before the records; blocks of other kinds
        // are stepped over: their bytes are searched too.
        if (!anyRecord && Describes(block.kind)) Cover(block.start, block.next);
        edge();
        previous = kNone;
        continue;
      }
      anyRecord = true;
      ++map_.chainRecords;
      map_.lastRecordPos = block.start;
      uint32_t usedEnd = std::clamp(block.end, block.start + qaformat::kBlockHeaderSize, block.next);
      Cover(block.start, usedEnd);
      // A record is read on from the one before it, unless that one is left out.
      bool named = std::binary_search(leftOut.begin(), leftOut.end(), map_.chainRecords);
      bool fits = !named && IsRecordBlock(bytes_, block.start, layout, nullptr);
      if (!fits) edge();  // a record left out is a break in the chain too
      if (previous != kNone) map_.records[previous].next = block.start;
      previous = kNone;
      if (!fits) {
        if (!named) map_.leftOut.push_back({block.start, true});
        continue;
      }
      bool skips = qaformat::SkipsEverySecondField(
          block.flagA, block.flagB,
          static_cast<uint8_t>(bytes_.Byte(uint64_t{block.start} + qaformat::kRecordFlagPos)));
      previous = map_.records.size();
      map_.records.push_back({block.start, 0, RecordOrigin::kChain, skips});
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

  // The chain's last record, when its block ends where the chain does, is checked as the records
  // at the chain's other breaks are.
  void TakeLastRecordAsEdge() {
    if (map_.chainRecords == 0 || !map_.chainEndsEarly()) return;
    uint32_t pos = map_.lastRecordPos;
    auto length = static_cast<int16_t>(bytes_.Word(uint64_t{pos} + qaformat::kBlockLengthPos));
    if (length > 0 && pos + static_cast<uint64_t>(length) == map_.chainEnd) edges_.push_back(pos);
  }

  // Once anything is found off the chain, or the chain ends early before bytes that hold nothing
  // usable, the records next to where it breaks must read as record blocks of this database,
  // values included; those that do not are left out.
  void CheckEdges() {
    if (map_.recovered() == 0 && map_.skipped.empty()) return;
    for (uint32_t pos : edges_) {
      if (!IsRecordBlock(bytes_, pos, rule_, nullptr)) map_.leftOut.push_back({pos, false});
    }
  }

  RecoveryMap Finish() {
    // A record left out leaves the one before it with a next that is not read: its stretch ends.
    std::sort(map_.leftOut.begin(), map_.leftOut.end(),
              [](const RecoveryMap::LeftOut &a, const RecoveryMap::LeftOut &b) { return a.pos < b.pos; });
    std::erase_if(map_.records, [&](const MappedRecord &r) {
      return r.origin == RecordOrigin::kChain &&
             std::any_of(map_.leftOut.begin(), map_.leftOut.end(),
                         [&](const RecoveryMap::LeftOut &out) { return out.pos == r.pos; });
    });
    std::sort(map_.records.begin(), map_.records.end(),
              [](const MappedRecord &a, const MappedRecord &b) { return a.pos < b.pos; });
    std::sort(map_.runs.begin(), map_.runs.end(),
              [](const FoundRun &a, const FoundRun &b) { return a.first < b.first; });
    return std::move(map_);
  }

 private:
  // A window no larger than the file: a small file costs no large buffer.
  size_t WindowFor(size_t bytes) const {
    return rule_.fileSize < bytes ? static_cast<size_t>(std::max<uint64_t>(rule_.fileSize, 1)) : bytes;
  }
  void Cover(uint64_t from, uint64_t to) {
    if (to > from)
      covered_.emplace_hint(covered_.end(), static_cast<uint32_t>(from), static_cast<uint32_t>(to));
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
    // A header that ends the chain as the file ends is its end mark, not a stretch skipped.
    if (from == map_.chainEnd && to == map_.fileSize && to - from <= qaformat::kBlockHeaderSize) return;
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
  std::vector<uint32_t> edges_;           // chain records next to where the chain breaks
  RecoveryMap map_;
};

}  // namespace

std::string BrokenBeforeRecords(ByteSource &file, uint64_t fileSize) {
  ByteWindow bytes(file, static_cast<size_t>(std::clamp<uint64_t>(fileSize, 1, kBlockWindow)));
  ChainWalk walk(bytes);
  const BlockHeader &block = walk.header();
  bool definitions = false;
  while (walk.Next() && block.next <= fileSize) {
    if (block.kind == qaformat::kRecordKind) return "";  // the chain reaches a record
    if (block.kind == qaformat::kDefinitionKind && block.blockClass <= qaformat::kMaxDefinitionClass)
      definitions = true;
  }
  uint64_t end = block.start;
  if (end >= fileSize) return "";
  // A record block beyond the break, of any field count: the one its data offset says. The kind
  // bytes found with memchr, a piece of the file at a time.
  ByteWindow scan(file, static_cast<size_t>(std::clamp<uint64_t>(fileSize, 1, kRecordScanWindow)));
  const uint64_t span = std::min<uint64_t>(fileSize, kRecordScanWindow);
  for (uint64_t from = end; from + qaformat::kRecordEndOffsetsPos <= fileSize;) {
    uint64_t count = std::min<uint64_t>(span, fileSize - from);
    const uint8_t *piece = scan.Piece(from, static_cast<size_t>(count));
    if (piece == nullptr) return "";
    uint64_t candidates = count - qaformat::kRecordEndOffsetsPos + 1;  // those whose 14 bytes it holds
    uint64_t at = from;
    for (size_t offset = 0; offset < candidates; ++offset) {
      const void *hit = std::memchr(piece + offset + qaformat::kBlockKindPos, qaformat::kRecordKind,
                                    static_cast<size_t>(candidates - offset));
      if (hit == nullptr) break;
      offset = static_cast<size_t>(static_cast<const uint8_t *>(hit) - piece) - qaformat::kBlockKindPos;
      const uint8_t *header = piece + offset;
      at = from + offset;
      uint32_t dataOffset =
          header[qaformat::kRecordDataOffsetPos] | header[qaformat::kRecordDataOffsetPos + 1] << 8;
      if (dataOffset < qaformat::RecordDataOffset(1) || dataOffset % 2 == 0) continue;
      RecordRule rule{fileSize, (dataOffset - 3) / 2, nullptr};
      // Two record blocks in a row, the second where the first says the chain goes on: a field
      // count of its own makes one alone too easy for noise to pass.
      RecordBlockFacts facts;
      if (!HeaderFits(header, at, rule) || !IsRecordBlock(bytes, static_cast<uint32_t>(at), rule, &facts) ||
          !IsRecordBlock(bytes, facts.next, rule, nullptr))
        continue;
      return "the chain ends at byte " + std::to_string(end) + ", before the first record" +
             (definitions ? "" : " and the field definitions") +
             ", with record blocks beyond it (the first at byte " + std::to_string(at) +
             "); a database is read only through a chain that reaches its describing blocks and a record";
    }
    from += candidates;
  }
  return "";
}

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
  mapper.CheckEdges();
  return mapper.Finish();
}

RecoveryMap MapBeyondChain(ByteSource &file, const RecordRule &rule, const ChainReport &chain) {
  Mapper mapper(file, rule);
  mapper.TakeChain(chain);
  mapper.TakeLastRecordAsEdge();
  mapper.Search(chain.end);
  mapper.CheckEdges();
  return mapper.Finish();
}

void AddRecordsBeyondChain(const RecoveryMap &beyond, ChainReport *chain) {
  uint64_t found = beyond.Found(RecordOrigin::kBeyondChain);
  if (!beyond.chainEndsEarly() || found == 0) return;
  chain->recordsBeyond = found;
  chain->damage.push_back({chain->records + 1, false,
                           "the chain ends at byte " + std::to_string(beyond.chainEnd) +
                               ", before the end of the file (byte " + std::to_string(beyond.fileSize) +
                               "), with " + std::to_string(found) + (found == 1 ? " record" : " records") +
                               " beyond it",
                           true});
  if (!beyond.leftOut.empty()) {
    chain->damage.push_back({chain->records, true,
                             "record " + std::to_string(chain->records) + " (its block at byte " +
                                 std::to_string(beyond.lastRecordPos) +
                                 ", where the chain ends) does not read as a record of this database"});
  }
}

}  // namespace qadb::host
