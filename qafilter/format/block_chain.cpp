#include "format/block_chain.h"

namespace {

constexpr uint32_t kBlockHeaderSize = 11;

// Block kind to the answer ReadBlockHeader gives for it.
uint16_t ResultForKind(uint16_t kind) {
  if (kind == 31) return kBlockKind31;
  if (kind == kEndOfData) return kChainEnd;
  return kBlockRead;
}

// The whole header lies in the buffer: read it from there in one go, leaving the stream where
// the byte-at-a-time reads below would.
uint16_t ReadBufferedHeader(FilterState &s, BufferedStream *stream) {
  const uint8_t *at = stream->cursor;
  s.blockType = static_cast<uint16_t>(at[0] << 8);
  s.blockStart = s.save.nextBlockPos;
  auto length = static_cast<int16_t>(at[4] + at[5] * 256u);
  if (length <= 0) {
    stream->cursor = at + 6;
    stream->count -= 6;
    return kChainEnd;
  }
  s.save.nextBlockPos += static_cast<uint32_t>(length);
  s.blockEnd = s.blockStart + static_cast<uint16_t>(at[6] + at[7] * 256u);
  s.blockFlagA = at[8];
  s.blockFlagB = at[9];
  uint16_t kind = at[10];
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

  StreamSeek(stream, s.blockStart + 4);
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
