#include "host/database/record_scan.h"

#include <cstring>

#include "qaformat/layout.h"

namespace qadb::host {
namespace {

using qaformat::kRecordOffsetBase;

// The header and the data offset: what HeaderFits reads.
constexpr size_t kHeaderAndOffset = qaformat::kRecordEndOffsetsPos;
constexpr size_t kScanPiece = kRecordScanWindow;

uint16_t WordAt(const uint8_t *at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

}  // namespace

bool HeaderFits(const uint8_t *header, uint64_t pos, const RecordRule &rule) {
  if (header[qaformat::kBlockKindPos] != qaformat::kRecordKind) return false;
  auto length = static_cast<int16_t>(WordAt(header + qaformat::kBlockLengthPos));
  if (length <= 0 || pos + static_cast<uint64_t>(length) > rule.fileSize) return false;
  uint64_t dataOffset = qaformat::RecordDataOffset(rule.fieldCount);
  uint64_t used = WordAt(header + qaformat::kBlockUsedPos);
  if (used < kRecordOffsetBase + dataOffset || used > static_cast<uint64_t>(length)) return false;
  return WordAt(header + qaformat::kRecordDataOffsetPos) == dataOffset;
}

bool IsRecordBlock(ByteWindow &bytes, uint32_t pos, const RecordRule &rule, RecordBlockFacts *facts) {
  const uint8_t *header = bytes.Piece(pos, kHeaderAndOffset);
  if (header == nullptr || !HeaderFits(header, pos, rule)) return false;
  auto length = static_cast<uint32_t>(WordAt(header + qaformat::kBlockLengthPos));
  const uint8_t *block = bytes.Piece(pos, length);
  if (block == nullptr) return false;
  uint32_t used = WordAt(block + qaformat::kBlockUsedPos);
  const size_t n = rule.fieldCount;
  const uint8_t *ends = block + qaformat::kRecordEndOffsetsPos;
  uint32_t previous = WordAt(block + qaformat::kRecordDataOffsetPos);
  const uint32_t dataOffset = previous;
  for (size_t k = 0; k < n; ++k) {
    uint32_t end = WordAt(ends + 2 * k);
    if (end < previous) return false;
    previous = end;
  }
  if (kRecordOffsetBase + previous > used) return false;
  bool skips = qaformat::SkipsEverySecondField(
      block[qaformat::kBlockFlagAPos], block[qaformat::kBlockFlagBPos], block[qaformat::kRecordFlagPos]);
  if (rule.values != nullptr) {
    // Where the filter reads each value: one after another from the data offset, every second
    // field left out for a record that skips.
    uint32_t data = kRecordOffsetBase + dataOffset;
    uint32_t before = dataOffset;
    for (size_t k = 0; k < n; ++k) {
      uint32_t end = WordAt(ends + 2 * k);
      uint32_t size = end - before;
      before = end;
      if (skips && k % 2 == 1) continue;
      if (data + size > used) return false;
      if (size > 0 && !rule.values->Reads(k, {reinterpret_cast<const char *>(block + data), size}))
        return false;
      data += size;
    }
  }
  if (facts != nullptr) *facts = {pos + length, pos + used, skips};
  return true;
}

uint64_t FindRecordBlock(ByteWindow &scan, ByteWindow &bytes, uint64_t from, uint64_t to,
                         const RecordRule &rule, RecordBlockFacts *facts) {
  if (to > rule.fileSize) to = rule.fileSize;
  uint64_t start = from;
  while (start < to) {
    // The candidates of this piece begin in [start, last); the piece reaches their first bytes.
    uint64_t last = to - start > kScanPiece - kHeaderAndOffset ? start + (kScanPiece - kHeaderAndOffset) : to;
    uint64_t reach = last + kHeaderAndOffset <= rule.fileSize ? last + kHeaderAndOffset : rule.fileSize;
    const uint8_t *piece = scan.Piece(start, static_cast<size_t>(reach - start));
    if (piece == nullptr) return to;  // a read failed: the file says so
    // Kind bytes at start + 10 ... last + 10, as far as the piece holds them.
    size_t kindFrom = qaformat::kBlockKindPos;
    size_t kindTo = static_cast<size_t>(reach - start);
    size_t limit = static_cast<size_t>(last - start) + kindFrom;
    if (kindTo > limit) kindTo = limit;
    const uint8_t *at = piece + kindFrom;
    const uint8_t *end = piece + kindTo;
    while (at < end) {
      const void *hit = std::memchr(at, qaformat::kRecordKind, static_cast<size_t>(end - at));
      if (hit == nullptr) break;
      auto offset = static_cast<size_t>(static_cast<const uint8_t *>(hit) - piece) - kindFrom;
      uint64_t pos = start + offset;
      at = static_cast<const uint8_t *>(hit) + 1;
      bool whole = offset + kHeaderAndOffset <= static_cast<size_t>(reach - start);
      if (whole && !HeaderFits(piece + offset, pos, rule)) continue;
      if (IsRecordBlock(bytes, static_cast<uint32_t>(pos), rule, facts)) return pos;
    }
    start = last;
  }
  return to;
}

}  // namespace qadb::host
