#include "host/database/chain_check.h"

#include <algorithm>
#include <vector>

#include "host/database/chain_walk.h"
#include "host/database/file_io.h"
#include "qaformat/layout.h"

namespace qadb::host {
namespace {

using qaformat::kBlockHeaderSize;

// A large window, so a walk over a million block headers costs a few reads.
constexpr size_t kCheckWindow = 1 << 20;
// The length field lies in these first bytes of a header.
constexpr uint64_t kLengthEnd = qaformat::kBlockLengthPos + 2;

// The farthest byte the record reader reads for the fields of the record block at pos, walking
// the field lengths as it does (a skipped field adds nothing); 0 when the offset table itself runs
// past the end of the file.
uint64_t FieldDataEnd(ByteWindow &bytes, uint64_t size, const BlockHeader &block, bool skipPairs,
                      size_t fieldCount) {
  uint64_t pos = block.start;
  uint64_t base = pos + qaformat::kRecordOffsetBase;
  size_t table = qaformat::RecordDataOffset(fieldCount);
  if (base + table > size) return 0;
  // The header and the offset table in one piece when the window holds them, else byte by byte.
  const uint8_t *piece = bytes.Piece(pos, kBlockHeaderSize + table);
  auto byteAt = [&](uint64_t at) -> uint16_t { return piece != nullptr ? piece[at - pos] : bytes.Byte(at); };
  auto wordAt = [&](uint64_t at) { return static_cast<uint16_t>(byteAt(at) | byteAt(at + 1) << 8); };
  uint16_t previous = wordAt(pos + qaformat::kRecordDataOffsetPos);
  if (piece != nullptr && !skipPairs) {
    // Every length moves the position on, so the end is where the last field ends: the last end
    // offset, and 64 KiB more for each time the offsets wrap around.
    const uint8_t *ends = piece + qaformat::kRecordEndOffsetsPos;
    uint32_t last = previous;
    uint64_t wraps = 0;
    for (size_t i = 0; i < fieldCount; ++i) {
      uint32_t fieldEnd = ends[2 * i] | ends[2 * i + 1] << 8;
      wraps += fieldEnd < last;
      last = fieldEnd;
    }
    return base + last + (wraps << 16);
  }
  uint64_t data = base + previous;
  uint64_t end = data;
  for (size_t i = 0; i < fieldCount; ++i) {
    uint16_t fieldEnd = wordAt(pos + qaformat::kRecordEndOffsetsPos + 2 * i);
    uint16_t length = static_cast<uint16_t>(fieldEnd - previous);
    previous = fieldEnd;
    if (skipPairs && i % 2 == 1) continue;
    if (data + length > end) end = data + length;
    data += length;
  }
  return end;
}

}  // namespace

ChainReport CheckChain(FileIo &file, size_t fieldCount, const std::function<void(uint32_t, bool)> &onRecord) {
  ChainReport report;
  ByteWindow bytes(file, kCheckWindow);
  ChainWalk walk(bytes);
  const BlockHeader &block = walk.header();
  uint64_t size = file.size();
  uint32_t previousRecord = 0;
  auto damaged = [&](uint64_t record, bool delivered, std::string what) {
    report.damage.push_back({record, delivered, std::move(what)});
  };
  auto after = [&] {
    return report.records == 0 ? std::string("before the first record")
                               : "after record " + std::to_string(report.records);
  };
  auto headerCut = [&] {
    damaged(report.records + 1, false,
            "the file ends inside a block header at byte " + std::to_string(block.start) + ", " + after());
  };
  auto runsPast = [&] {
    damaged(report.records + 1, false,
            "the block at byte " + std::to_string(block.start) + ", " + after() +
                ", runs past the end of the file");
  };
  while (!file.error().failed()) {
    if (!walk.Next()) {
      // Where the chain ended says whether the file was cut: the end of the data right at a
      // block's start, or an end mark, is the chain's own end.
      uint64_t at = block.start;
      report.end = at;
      report.endsAtEndOfFile = at >= size;
      if (at >= size || file.error().failed()) break;
      if (at + kLengthEnd > size) {
        headerCut();
      } else if (static_cast<int16_t>(block.length) > 0) {
        // A positive length: the kind byte lay past the end, or the block would wrap past the
        // 32-bit end (and so past the end of any file the format can hold).
        if (at + kBlockHeaderSize > size) {
          headerCut();
        } else {
          runsPast();
        }
      }
      break;
    }
    if (block.kind == qaformat::kStructureKind) report.structureBlock = true;
    bool isRecord = block.kind == qaformat::kRecordKind;
    bool skips = false;
    if (isRecord) {
      ++report.records;
      skips = qaformat::SkipsEverySecondField(
          block.flagA, block.flagB,
          static_cast<uint8_t>(bytes.Byte(uint64_t{block.start} + qaformat::kRecordFlagPos)));
      if (skips) report.skipping.Add(block.start, previousRecord);
      previousRecord = block.start;
      report.lastRecordPos = block.start;
      if (onRecord) onRecord(block.start, skips);
    }
    // Named only for a damage report: making the text for every block cost more than the walk.
    auto record = [&] { return "record " + std::to_string(report.records); };
    if (block.next > size) {
      report.end = block.start;
      if (isRecord) {
        damaged(report.records, true, record() + " is cut short: its block runs past the end of the file");
      } else {
        runsPast();
      }
      break;
    }
    if (isRecord) {
      uint64_t end = FieldDataEnd(bytes, size, block, skips, fieldCount);
      if (end == 0 || end > size)
        damaged(report.records, true, record() + " is cut short: its fields run past the end of the file");
    }
  }
  return report;
}

uint64_t RecordReadEnd(FileIo &file, uint32_t blockPos, size_t fieldCount, bool skips) {
  ByteWindow bytes(file, kBlockHeaderSize + qaformat::RecordDataOffset(fieldCount) + 2);
  ChainWalk walk(bytes, blockPos);
  if (!walk.Next()) return file.size();
  uint64_t fields = FieldDataEnd(bytes, file.size(), walk.header(), skips, fieldCount);
  return fields == 0 ? file.size() : std::max<uint64_t>(walk.header().next, fields);
}

std::string CutBeforeFirstRecord(FileIo &file) {
  ChainReport chain = CheckChain(file, 0);
  if (!chain.structureBlock || chain.records > 0 || file.error().failed()) return "";
  if (!chain.damage.empty()) return chain.damage.front().what;
  if (chain.endsAtEndOfFile)
    return "the file ends at byte " + std::to_string(file.size()) +
           ", before the first record (cut short, or written without records, which no reader can open)";
  return "";
}

}  // namespace qadb::host
