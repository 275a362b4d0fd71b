#include "format/block_chain.h"

namespace {

using qaformat::kBlockHeaderSize;

// Block kind to the answer ReadBlockHeader gives for it.
uint16_t ResultForKind(uint16_t kind) {
  if (kind == qaformat::kSkippedKind) return kSkippedBlock;
  if (kind == kEndOfData) return kChainEnd;
  return kBlockRead;
}

uint16_t Word(const uint8_t *at) { return static_cast<uint16_t>(at[0] + at[1] * 256u); }

// Whether a block at `at` of this length ends the chain: a length that is not positive (0, 0x8000
// and above, or the end of the data), or one that would carry the next position past the 32-bit
// end, so that it would not lie beyond this block.
bool EndsTheChain(uint32_t at, int16_t length) {
  return length <= 0 || at > UINT32_MAX - static_cast<uint32_t>(length);
}

// The whole header lies in the buffer: read it from there in one go, leaving the stream where
// the byte-at-a-time reads below would.
uint16_t ReadBufferedHeader(FilterState &s, BufferedStream *stream) {
  const uint8_t *at = stream->cursor;
  s.blockType = qaformat::BlockType(at[qaformat::kBlockClassPos], 0);
  s.blockStart = s.save.nextBlockPos;
  auto length = static_cast<int16_t>(Word(at + qaformat::kBlockLengthPos));
  if (EndsTheChain(s.blockStart, length)) {
    constexpr uint32_t kAfterLength = qaformat::kBlockLengthPos + 2;
    stream->cursor = at + kAfterLength;
    stream->count -= static_cast<int32_t>(kAfterLength);
    return kChainEnd;
  }
  s.save.nextBlockPos += static_cast<uint32_t>(length);
  s.blockEnd = s.blockStart + Word(at + qaformat::kBlockUsedPos);
  s.blockFlagA = at[qaformat::kBlockFlagAPos];
  s.blockFlagB = at[qaformat::kBlockFlagBPos];
  uint16_t kind = at[qaformat::kBlockKindPos];
  s.blockType = static_cast<uint16_t>(s.blockType + kind);
  stream->cursor = at + kBlockHeaderSize;
  stream->count -= static_cast<int32_t>(kBlockHeaderSize);
  return ResultForKind(kind);
}

}  // namespace

uint16_t ReadBlockHeader(FilterInstance *instance) {
  FilterState &s = instance->state;
  BufferedStream *stream = s.stream;
  s.atRecordData = 0;

  StreamSeek(stream, s.save.nextBlockPos);
  // (Not within a header of the 32-bit end, where the reads below wrap to the file's start.)
  if (StreamBuffered(stream) >= kBlockHeaderSize && s.save.nextBlockPos <= UINT32_MAX - kBlockHeaderSize)
    return ReadBufferedHeader(s, stream);
  s.blockType = static_cast<uint16_t>(StreamGetByte(stream) << 8);
  s.blockStart = s.save.nextBlockPos;

  StreamSeek(stream, s.blockStart + qaformat::kBlockLengthPos);
  auto length = static_cast<int16_t>(StreamGetWord(stream));
  // nextBlockPos stays, so a further call reads the same header again.
  if (EndsTheChain(s.blockStart, length)) return kChainEnd;
  s.save.nextBlockPos += static_cast<uint32_t>(length);

  s.blockEnd = s.blockStart + StreamGetWord(stream);
  s.blockFlagA = static_cast<uint8_t>(StreamGetByte(stream));
  s.blockFlagB = static_cast<uint8_t>(StreamGetByte(stream));
  uint16_t kind = StreamGetByte(stream);
  s.blockType = static_cast<uint16_t>(s.blockType + kind);
  return ResultForKind(kind);
}

bool FindBlockOfKind(FilterInstance *instance, uint8_t kind) {
  instance->state.save.nextBlockPos = kFirstBlockPos;
  return WalkChain(instance, [kind](const FilterState &s) {
    return BlockKind(s) == kind ? WalkStep::kFound : WalkStep::kWalkOn;
  });
}

bool ReadBlockAfter(FilterInstance *instance, uint32_t blockPos) {
  instance->state.save.nextBlockPos = blockPos;
  return ReadBlockHeader(instance) != kChainEnd && ReadBlockHeader(instance) != kChainEnd;
}
