#include "host/database/record_scan.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qaformat/layout.h"

namespace qadb::host {
namespace {

using qaformat::kRecordOffsetBase;

// The header and the data offset: what HeaderFits reads.
constexpr size_t kHeaderAndOffset = qaformat::kRecordEndOffsetsPos;
constexpr size_t kScanPiece = kRecordScanWindow;

uint16_t WordAt(const uint8_t *at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// The bytes every candidate holds besides the kind byte: its data offset, low and high.
struct CandidateBytes {
  uint8_t low;
  uint8_t high;
};

bool IsCandidate(const uint8_t *block, CandidateBytes wanted) {
  return block[qaformat::kBlockKindPos] == qaformat::kRecordKind &&
         block[qaformat::kRecordDataOffsetPos] == wanted.low &&
         block[qaformat::kRecordDataOffsetPos + 1] == wanted.high;
}

// The first offset in [from, end) at which a block would hold the record kind and the data offset
// (the piece holds 14 bytes from each). Sixteen offsets at a time where SSE2 is there: one in
// about 2^24 offsets of noise passes, so the pass runs near the speed of memory.
size_t NextCandidate(const uint8_t *piece, size_t from, size_t end, CandidateBytes wanted) {
  size_t offset = from;
#if defined(__SSE2__)
  const __m128i kind = _mm_set1_epi8(static_cast<char>(qaformat::kRecordKind));
  const __m128i low = _mm_set1_epi8(static_cast<char>(wanted.low));
  const __m128i high = _mm_set1_epi8(static_cast<char>(wanted.high));
  for (; offset + 16 <= end; offset += 16) {
    const uint8_t *at = piece + offset;
    __m128i k = _mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + qaformat::kBlockKindPos)), kind);
    __m128i l = _mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + qaformat::kRecordDataOffsetPos)), low);
    __m128i h = _mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + qaformat::kRecordDataOffsetPos + 1)), high);
    int mask = _mm_movemask_epi8(_mm_and_si128(k, _mm_and_si128(l, h)));
    if (mask != 0) return offset + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#else
  // The kind byte found with memchr, the data offset then checked.
  while (offset < end) {
    const void *hit =
        std::memchr(piece + offset + qaformat::kBlockKindPos, qaformat::kRecordKind, end - offset);
    if (hit == nullptr) return end;
    offset = static_cast<size_t>(static_cast<const uint8_t *>(hit) - piece) - qaformat::kBlockKindPos;
    if (IsCandidate(piece + offset, wanted)) return offset;
    ++offset;
  }
#endif
  for (; offset < end; ++offset) {
    if (IsCandidate(piece + offset, wanted)) return offset;
  }
  return end;
}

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
  uint64_t dataOffset = qaformat::RecordDataOffset(rule.fieldCount);
  if (dataOffset > 0xFFFF) return to;  // no data offset can say so many fields
  CandidateBytes wanted{static_cast<uint8_t>(dataOffset), static_cast<uint8_t>(dataOffset >> 8)};
  uint64_t start = from;
  while (start < to) {
    // The candidates of this piece begin in [start, last); the piece reaches their first bytes.
    uint64_t last = to - start > kScanPiece - kHeaderAndOffset ? start + (kScanPiece - kHeaderAndOffset) : to;
    uint64_t reach = last + kHeaderAndOffset <= rule.fileSize ? last + kHeaderAndOffset : rule.fileSize;
    if (reach - start < kHeaderAndOffset) return to;  // no whole header is left
    const uint8_t *piece = scan.Piece(start, static_cast<size_t>(reach - start));
    if (piece == nullptr) return to;  // a read failed: the file says so
    // Candidates at offsets whose 14 first bytes the piece holds.
    size_t end = static_cast<size_t>(std::min(last, reach - kHeaderAndOffset + 1) - start);
    for (size_t offset = NextCandidate(piece, 0, end, wanted); offset < end;
         offset = NextCandidate(piece, offset + 1, end, wanted)) {
      uint64_t pos = start + offset;
      if (HeaderFits(piece + offset, pos, rule) &&
          IsRecordBlock(bytes, static_cast<uint32_t>(pos), rule, facts))
        return pos;
    }
    start = last;
  }
  return to;
}

}  // namespace qadb::host
