/*
 * Checks the filter's output callbacks as they arrive and aborts on the first one that breaks the
 * delivery rules. Counts and a running checksum build up in the host object across calls. A chunk
 * whose more is 1 sets chunksPending, and a new cell or a break then fails until a next chunk
 * arrives with more 0.
 */
#include "checking_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filter/instance.h"

namespace qadb::fuzz {
namespace {

// A chunk holds at most 128 stored bytes, one more character when a 0xFF pair ends it.
constexpr uint32_t kLongestChunk = 129;

}  // namespace

void Fail(const char *what) {
  std::fprintf(stderr, "checking host: %s\n", what);
  std::abort();
}

void CheckingHost::Consume(const char *bytes, size_t length) {
  // Order matters and overflow wraps modulo 2^64: from 0, "ab" gives 97, then 97 * 31 + 98 = 3105.
  // The cast keeps bytes above 0x7F from being sign-extended.
  for (size_t i = 0; i < length; ++i) checksum = checksum * 31 + static_cast<uint8_t>(bytes[i]);
}

// Anything but SOCellTextNext while a long text has more chunks to come breaks the cell apart.
void CheckingHost::ExpectNoPendingChunks() const {
  if (chunksPending) Fail("a long text's next chunk did not follow");
}

uint32_t CheckingHost::OnBreak(uint32_t kind, uint32_t) {
  ExpectNoPendingChunks();
  if (kind != SO_BREAK_RECORD && kind != SO_BREAK_END_OF_DATA) Fail("break of unknown kind");
  ++breaks;
  return 0;
}

void CheckingHost::OnCellText(const char *text) {
  ExpectNoPendingChunks();
  ++cells;
  // A null cell is counted but leaves the checksum alone.
  if (text == nullptr) return;
  const void *nul = std::memchr(text, '\0', kOutTextSize);
  if (nul == nullptr) Fail("cell text without a NUL inside the cell buffer");
  Consume(text, static_cast<size_t>(static_cast<const char *>(nul) - text));
}

void CheckingHost::OnChunk(const char *chunk, uint32_t length, uint32_t more) {
  if (chunk == nullptr) Fail("null chunk");
  if (length > kLongestChunk) Fail("chunk longer than 129 characters");
  if (more > 1) Fail("chunk 'more' flag neither 0 nor 1");
  // Reads one byte past the text, so the length must be bounded first.
  if (chunk[length] != '\0') Fail("chunk not NUL-terminated");
  chunksPending = more == 1;
  Consume(chunk, length);
}

void CheckingHost::OnCellTextFirst(const char *chunk, uint32_t length, uint32_t more) {
  ExpectNoPendingChunks();
  ++cells;
  OnChunk(chunk, length, more);
}

void CheckingHost::OnCellTextNext(const char *chunk, uint32_t length, uint32_t more) {
  // Continuations leave cells unchanged, so a text in three chunks counts once.
  if (!chunksPending) Fail("a next chunk without a long text before it");
  OnChunk(chunk, length, more);
}

void CheckingHost::OnFieldListItem(const FieldInfo &field) {
  const void *nul = std::memchr(field.name, '\0', sizeof field.name);
  if (nul == nullptr) Fail("field name without its NUL");
  if (field.alignment < 1 || field.alignment > 3) Fail("field alignment outside 1 to 3");
  Consume(field.name, static_cast<size_t>(static_cast<const char *>(nul) - field.name));
}

}  // namespace qadb::fuzz
