#include "format/block_chain.h"

uint16_t ReadBlockHeader(FilterInstance *instance) {
  FilterState &s = instance->state;
  BufferedStream *stream = s.stream;

  StreamSeek(stream, s.save.nextBlockPos);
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
  if (kind == 31) return kBlockKind31;
  if (kind == kEndOfData) return kChainEnd;
  return kBlockRead;
}
