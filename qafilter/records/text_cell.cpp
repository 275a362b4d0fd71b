// Text cells. Types 2 and 3 go out whole in one cell; type 1 goes out in chunks of at most 128
// stored bytes. A stored 0xFF and the byte after it are shown as two spaces.
#include "filter/so_routines.h"
#include "records/cell_text.h"
#include "records/converters.h"
#include "records/find_byte.h"
#include "records/stream_runs.h"

namespace {

constexpr int kChunkBytes = 128;
constexpr uint8_t kPairLead = qaformat::kSpacePairByte;

// Copies stored bytes into the cell until stored of them are taken or the cell is full. A pair
// whose 0xFF is the last byte counted still takes its partner, one byte beyond the count.
// Kept out of line, so the usual path of CopyChunk needs no registers saved.
[[gnu::noinline]] void CopyStoredText(BufferedStream *stream, CellText &cell, int stored) {
  int left = stored;
  while (left > 0 && cell.Room() > 0) {
    const uint8_t *run = nullptr;
    uint8_t single = 0;
    int want = left < cell.Room() ? left : cell.Room();
    auto got = static_cast<int>(StreamTakeRun(stream, static_cast<uint32_t>(want), &run));
    if (got == 0) {
      single = static_cast<uint8_t>(StreamGetByte(stream) & 0xFFu);  // a refill, or 0xFF at the end
      run = &single;
      got = 1;
    }
    char *at = cell.End();
    char *end = at + cell.Append(run, got);
    left -= got;
    while ((at = FindByte(at, static_cast<int>(end - at), kPairLead)) != nullptr) {
      *at++ = ' ';
      if (at == end) {
        StreamGetByte(stream);  // the partner lies beyond this run
        cell.Put(' ');
        --left;
        break;
      }
      *at++ = ' ';
    }
  }
}

// Takes the next `stored` bytes straight into outText, NUL-terminated, when the buffer holds
// them all and none is 0xFF (most texts): they are searched once where they lie and copied once.
// False, with nothing read, otherwise.
bool CopyPlainChunk(FilterInstance *instance, int stored) {
  BufferedStream *stream = instance->state.stream;
  if (stored <= 0 || stored > CellText::kCapacity || stream->count < stored) return false;
  const auto *from = reinterpret_cast<const char *>(stream->cursor);
  if (FindByte(from, stored, kPairLead) != nullptr) return false;
  char *out = instance->state.outText;
  CopyBytes(out, from, static_cast<size_t>(stored));
  out[stored] = '\0';
  stream->cursor += stored;
  stream->count -= stored;
  return true;
}

// Copies the next stored bytes of the field into outText as one chunk, NUL-terminated; returns
// its length in characters.
int CopyChunk(FilterInstance *instance, int stored) {
  if (CopyPlainChunk(instance, stored)) return stored;
  CellText cell(instance);
  CopyStoredText(instance->state.stream, cell, stored);
  cell.Finish();
  return cell.length;
}

// Every text the usual path does not take: long texts in chunks, 0xFF pairs, texts across a
// refill, empty ones. Out of line, so that the usual path saves no registers.
[[gnu::noinline]] void ConvertChunkedText(FilterInstance *instance, const FieldDescriptor &field) {
  FilterState &state = instance->state;
  bool chunked = field.type == kText;
  int length = field.length;
  state.textMore = 0;
  if (chunked && length > kChunkBytes) {
    state.textMore = 1;
    state.textRemaining = static_cast<int16_t>(length - kChunkBytes);
    length = kChunkBytes;
  }

  int written = CopyChunk(instance, length);
  if (!chunked) {
    SoCellText(instance, state.outText);
    return;
  }
  SoCellTextChunk(instance, kSlotCellTextFirst, state.outText, static_cast<uint32_t>(written),
                  state.textMore);

  while (state.textMore == 1) {
    int part = state.textRemaining;
    if (part > kChunkBytes) {
      state.textRemaining = static_cast<int16_t>(part - kChunkBytes);
      part = kChunkBytes;
    } else {
      state.textMore = 0;
    }
    written = CopyChunk(instance, part);
    SoCellTextChunk(instance, kSlotCellTextNext, state.outText, static_cast<uint32_t>(written),
                    state.textMore);
  }
}

}  // namespace

void ConvertTextCell(FilterInstance *instance, const FieldDescriptor &field) {
  bool chunked = field.type == kText;
  int length = field.length;
  // The usual text: one chunk (or one whole cell), in the buffer, with no 0xFF.
  if (length <= (chunked ? kChunkBytes : CellText::kCapacity) && CopyPlainChunk(instance, length)) {
    instance->state.textMore = 0;
    if (chunked) {
      SoCellTextChunk(instance, kSlotCellTextFirst, instance->state.outText, static_cast<uint32_t>(length),
                      0);
    } else {
      SoCellText(instance, instance->state.outText);
    }
    return;
  }
  ConvertChunkedText(instance, field);
}
