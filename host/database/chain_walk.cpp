#include "host/database/chain_walk.h"

namespace qadb::host {
namespace {

uint16_t WordAt(const uint8_t *at) { return static_cast<uint16_t>(at[0] + at[1] * 256u); }

}  // namespace

bool ChainWalk::Next() {
  BlockHeader &h = header_;
  h = BlockHeader{};
  h.start = next_;
  // The whole header in one piece where the window holds it; byte by byte near the end of the
  // data, where some of it reads as the end.
  const uint8_t *at = bytes_.Piece(h.start, qaformat::kBlockHeaderSize);
  auto byteAt = [&](uint32_t offset) -> uint16_t {
    return at != nullptr ? at[offset] : bytes_.Byte(uint64_t{h.start} + offset);
  };
  auto wordAt = [&](uint32_t offset) -> uint16_t {
    return at != nullptr ? WordAt(at + offset) : bytes_.Word(uint64_t{h.start} + offset);
  };
  h.blockClass = static_cast<uint8_t>(byteAt(qaformat::kBlockClassPos));
  h.length = wordAt(qaformat::kBlockLengthPos);
  qaformat::ChainStep step = qaformat::FollowChain(h.start, h.length);
  if (step.ends) return false;  // the position stays, as the filter's does
  next_ = step.next;
  h.next = step.next;
  h.end = h.start + wordAt(qaformat::kBlockUsedPos);
  h.flagA = static_cast<uint8_t>(byteAt(qaformat::kBlockFlagAPos));
  h.flagB = static_cast<uint8_t>(byteAt(qaformat::kBlockFlagBPos));
  h.kind = byteAt(qaformat::kBlockKindPos);
  return !qaformat::KindEndsChain(h.kind);
}

}  // namespace qadb::host
