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

// The whole header lies in the buffer: read it from there in one go, leaving the stream where
// the byte-at-a-time reads below would.
uint16_t ReadBufferedHeader(FilterState &s, BufferedStream *stream) {
  const uint8_t *at = stream->cursor;
  s.blockType = qaformat::BlockType(at[qaformat::kBlockClassPos], 0);
  s.blockStart = s.save.nextBlockPos;
  auto length = static_cast<int16_t>(Word(at + qaformat::kBlockLengthPos));
  if (length <= 0) {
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
  // A length that is not positive (0, 0x8000 and above, or the end of the data) ends the chain
  // here; nextBlockPos stays, so a further call reads the same header again.
  if (length <= 0) return kChainEnd;
  s.save.nextBlockPos += static_cast<uint32_t>(length);

  s.blockEnd = s.blockStart + StreamGetWord(stream);
  s.blockFlagA = static_cast<uint8_t>(StreamGetByte(stream));
  s.blockFlagB = static_cast<uint8_t>(StreamGetByte(stream));
  uint16_t kind = StreamGetByte(stream);
  s.blockType = static_cast<uint16_t>(s.blockType + kind);
  return ResultForKind(kind);
}
