#include "format/block_chain.h"

namespace {

using qaformat::kBlockHeaderSize;

// Block kind to the answer ReadBlockHeader gives for it.
uint16_t ResultForKind(uint16_t kind) {
  if (kind == qaformat::kSkippedKind) return kSkippedBlock;
  if (qaformat::KindEndsChain(kind)) return kChainEnd;
  return kBlockRead;
}

uint16_t Word(const uint8_t *at) { return static_cast<uint16_t>(at[0] + at[1] * 256u); }

// The whole header lies in the buffer: read it from there in one go, leaving the stream where
// the byte-at-a-time reads below would.
uint16_t ReadBufferedHeader(FilterState &state, BufferedStream *stream) {
  const uint8_t *at = stream->cursor;
  state.blockType = qaformat::BlockType(at[qaformat::kBlockClassPos], 0);
  state.blockStart = state.save.nextBlockPos;
  qaformat::ChainStep step = qaformat::FollowChain(state.blockStart, Word(at + qaformat::kBlockLengthPos));
  if (step.ends) {
    constexpr uint32_t kAfterLength = qaformat::kBlockLengthPos + 2;
    stream->cursor = at + kAfterLength;
    stream->count -= static_cast<int32_t>(kAfterLength);
    return kChainEnd;
  }
  state.save.nextBlockPos = step.next;
  state.blockEnd = state.blockStart + Word(at + qaformat::kBlockUsedPos);
  state.blockFlagA = at[qaformat::kBlockFlagAPos];
  state.blockFlagB = at[qaformat::kBlockFlagBPos];
  uint16_t kind = at[qaformat::kBlockKindPos];
  state.blockType = static_cast<uint16_t>(state.blockType + kind);
  stream->cursor = at + kBlockHeaderSize;
  stream->count -= static_cast<int32_t>(kBlockHeaderSize);
  return ResultForKind(kind);
}

}  // namespace

uint16_t ReadBlockHeader(FilterInstance *instance) {
  FilterState &state = instance->state;
  BufferedStream *stream = state.stream;
  state.atRecordData = 0;

  StreamSeek(stream, state.save.nextBlockPos);
  // (Not within a header of the 32-bit end, where the reads below wrap to the file's start.)
  if (StreamBuffered(stream) >= kBlockHeaderSize && state.save.nextBlockPos <= UINT32_MAX - kBlockHeaderSize)
    return ReadBufferedHeader(state, stream);
  state.blockType = static_cast<uint16_t>(StreamGetByte(stream) << 8);
  state.blockStart = state.save.nextBlockPos;

  StreamSeek(stream, state.blockStart + qaformat::kBlockLengthPos);
  qaformat::ChainStep step = qaformat::FollowChain(state.blockStart, StreamGetWord(stream));
  // nextBlockPos stays, so a further call reads the same header again.
  if (step.ends) return kChainEnd;
  state.save.nextBlockPos = step.next;

  state.blockEnd = state.blockStart + StreamGetWord(stream);
  state.blockFlagA = static_cast<uint8_t>(StreamGetByte(stream));
  state.blockFlagB = static_cast<uint8_t>(StreamGetByte(stream));
  uint16_t kind = StreamGetByte(stream);
  state.blockType = static_cast<uint16_t>(state.blockType + kind);
  return ResultForKind(kind);
}

bool FindBlockOfKind(FilterInstance *instance, uint8_t kind) {
  instance->state.save.nextBlockPos = kFirstBlockPos;
  return WalkChain(instance, [kind](const FilterState &state) {
    return BlockKind(state) == kind ? WalkStep::kFound : WalkStep::kWalkOn;
  });
}

bool ReadBlockAfter(FilterInstance *instance, uint32_t blockPos) {
  instance->state.save.nextBlockPos = blockPos;
  return ReadBlockHeader(instance) != kChainEnd && ReadBlockHeader(instance) != kChainEnd;
}
