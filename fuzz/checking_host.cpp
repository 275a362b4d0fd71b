#include "checking_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filter/instance.h"

namespace qadb::fuzz {
namespace {

// A chunk holds at most 128 stored bytes, one more character when a 0xFF pair ends it.
constexpr uint32_t kLongestChunk = 129;

CheckingHost *Host(VwUser user1) { return reinterpret_cast<CheckingHost *>(user1); }

[[noreturn]] void Fail(const char *what) {
  std::fprintf(stderr, "checking host: %s\n", what);
  std::abort();
}

void Consume(CheckingHost *host, const char *bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) host->checksum = host->checksum * 31 + static_cast<uint8_t>(bytes[i]);
}

// Anything but SOCellTextNext while a long text has more chunks to come breaks the cell apart.
void ExpectNoPendingChunks(CheckingHost *host) {
  if (host->chunksPending) Fail("a long text's next chunk did not follow");
}

uint32_t QAFILTER_CDECL OnBreak(uint32_t kind, uint32_t, VwUser user1, VwUser) {
  ExpectNoPendingChunks(Host(user1));
  if (kind != SO_BREAK_RECORD && kind != SO_BREAK_END_OF_DATA) Fail("break of unknown kind");
  ++Host(user1)->breaks;
  return 0;
}

void QAFILTER_CDECL OnCellText(const char *text, VwUser user1, VwUser) {
  CheckingHost *host = Host(user1);
  ExpectNoPendingChunks(host);
  ++host->cells;
  if (text == nullptr) return;
  const void *nul = std::memchr(text, '\0', kOutTextSize);
  if (nul == nullptr) Fail("cell text without a NUL inside the cell buffer");
  Consume(host, text, static_cast<size_t>(static_cast<const char *>(nul) - text));
}

void OnChunk(const char *chunk, uint32_t length, uint32_t more, VwUser user1) {
  CheckingHost *host = Host(user1);
  if (chunk == nullptr) Fail("null chunk");
  if (length > kLongestChunk) Fail("chunk longer than 129 characters");
  if (more > 1) Fail("chunk 'more' flag neither 0 nor 1");
  if (chunk[length] != '\0') Fail("chunk not NUL-terminated");
  host->chunksPending = more == 1;
  Consume(host, chunk, length);
}

void QAFILTER_CDECL OnCellTextFirst(const char *chunk, uint32_t length, uint32_t more, VwUser user1, VwUser) {
  ExpectNoPendingChunks(Host(user1));
  ++Host(user1)->cells;
  OnChunk(chunk, length, more, user1);
}

void QAFILTER_CDECL OnCellTextNext(const char *chunk, uint32_t length, uint32_t more, VwUser user1, VwUser) {
  if (!Host(user1)->chunksPending) Fail("a next chunk without a long text before it");
  OnChunk(chunk, length, more, user1);
}

void QAFILTER_CDECL OnFieldListMark(VwUser user1, VwUser) { ExpectNoPendingChunks(Host(user1)); }

void QAFILTER_CDECL OnFieldListItem(const FieldInfo *field, VwUser user1, VwUser) {
  if (field == nullptr) Fail("null field");
  const void *nul = std::memchr(field->name, '\0', sizeof field->name);
  if (nul == nullptr) Fail("field name without its NUL");
  if (field->alignment < 1 || field->alignment > 3) Fail("field alignment outside 1 to 3");
  Consume(Host(user1), field->name, static_cast<size_t>(static_cast<const char *>(nul) - field->name));
}

void QAFILTER_CDECL OnSectionKind(uint32_t, uint32_t, uint32_t, VwUser, VwUser) {}

template <typename F>
VwRoutine Routine(F f) {
  return reinterpret_cast<VwRoutine>(f);
}

}  // namespace

void CheckingHost::Register(FilterInstance *instance) {
  VwSetUser(reinterpret_cast<VwUser>(this), 0, instance);
  VwSetSoRtn(SO_BREAK, Routine(&OnBreak), instance);
  VwSetSoRtn(SO_CELL_TEXT, Routine(&OnCellText), instance);
  VwSetSoRtn(SO_CELL_TEXT_FIRST, Routine(&OnCellTextFirst), instance);
  VwSetSoRtn(SO_CELL_TEXT_NEXT, Routine(&OnCellTextNext), instance);
  VwSetSoRtn(SO_FIELD_LIST_BEGIN, Routine(&OnFieldListMark), instance);
  VwSetSoRtn(SO_FIELD_LIST_ITEM, Routine(&OnFieldListItem), instance);
  VwSetSoRtn(SO_FIELD_LIST_END, Routine(&OnFieldListMark), instance);
  VwSetSoRtn(SO_SECTION_KIND, Routine(&OnSectionKind), instance);
}

}  // namespace qadb::fuzz
