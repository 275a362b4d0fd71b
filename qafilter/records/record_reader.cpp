// Reading records: one record per record block, every field handed to its type's converter,
// a break after each record and one more after the last.
#include "filter/so_routines.h"
#include "format/block_chain.h"
#include "records/cell_text.h"
#include "records/converters.h"
#include "records/find_byte.h"
#include "records/stream_runs.h"

namespace {

// Reads the end offsets of fields base.. (at most one group of 200) and stores each field's
// length, starting from `previous`, the end offset of the field before base.
void ReadGroupLengths(FilterState &state, uint16_t previous) {
  int count = state.fieldCount - state.fieldGroupBase;
  if (count > kMaxDescriptors) count = kMaxDescriptors;
  auto bytes = 2u * static_cast<uint32_t>(count);
  // Offsets the buffer holds whole are read straight from it.
  if (count > 0 && StreamBuffered(state.stream) >= bytes) {
    const uint8_t *ends = nullptr;
    StreamTakeRun(state.stream, bytes, &ends);
    for (int j = 0; j < count; ++j) {
      auto end = static_cast<uint16_t>(ends[2 * j] + ends[2 * j + 1] * 256u);
      state.fields[j].length = static_cast<int16_t>(end - previous);
      previous = end;
    }
    return;
  }
  for (int j = 0; j < kMaxDescriptors && state.fieldGroupBase + j < state.fieldCount; ++j) {
    uint16_t end = StreamGetWord(state.stream);
    state.fields[j].length = static_cast<int16_t>(end - previous);
    previous = end;
  }
}

// Moves to the group of 200 that holds field index `next`, reading its lengths again. The skip
// flags advance the index by 2, so this also happens when the index jumps over a group's start.
void StartGroupFor(FilterState &state, int next) {
  while (next >= state.fieldGroupBase + kMaxDescriptors) {
    state.fieldGroupBase = static_cast<int16_t>(state.fieldGroupBase + kMaxDescriptors);
    int lastOfPrevious = state.fieldGroupBase - 1;
    StreamSeek(state.stream,
               state.blockStart + qaformat::kRecordEndOffsetsPos + 2 * static_cast<uint32_t>(lastOfPrevious));
    uint16_t previous = StreamGetWord(state.stream);
    ReadGroupLengths(state, previous);
  }
}

// The longest cell a record handed over whole may hold (SORecordCells), or 0 when no record of
// this reading can go whole: the host does not take them, or a field is not text. Decided once
// for a reading, from the descriptors alone. A type 1 text goes out in full, in chunks the host
// joins; another text is cut to what outText holds, so a longer one goes cell by cell.
int WholeRecordLimit(const FilterState &state) {
  if (state.recordCells == nullptr || state.fieldCount <= 0) return 0;
  int described = state.fieldCount < kMaxDescriptors ? state.fieldCount : kMaxDescriptors;
  bool chunkedOnly = true;
  for (int k = 0; k < described; ++k) {
    uint16_t type = state.fields[k].type;
    if (type == kNumber || type == kMoney || type == kDate || type == kTime) return 0;
    if (type != kText) chunkedOnly = false;
  }
  return chunkedOnly ? INT16_MAX : CellText::kCapacity;
}

// Hands the record's cells to the host in one call where every converter would deliver its
// field's bytes unchanged: the record lies in the buffer (no field starting at its end, where
// positioning would have asked the host to seek), its field lengths
// are 0 to limit, it skips no field, and its data holds no 0xFF and no NUL. The stream is left
// where reading the fields one by one leaves it. False, with nothing read, otherwise.
bool HandOverWhole(FilterInstance *instance, uint16_t dataOffset, int limit) {
  FilterState &state = instance->state;
  BufferedStream *stream = state.stream;
  constexpr uint32_t kRead = qaformat::kRecordEndOffsetsPos - qaformat::kRecordOffsetBase;  // flag, offset
  if (stream->cursor - stream->buffer < static_cast<ptrdiff_t>(kRead) ||
      StreamTell(stream) != state.blockStart + qaformat::kRecordEndOffsetsPos ||
      qaformat::SkipsEverySecondField(state.blockFlagA, state.blockFlagB, state.recordFlag))
    return false;
  const uint8_t *record = stream->cursor - kRead;
  auto count = static_cast<uint32_t>(state.fieldCount);
  uint32_t available = kRead + StreamBuffered(stream);
  if (kRead + 2 * count > available) return false;
  const uint8_t *ends = record + kRead;
  uint32_t end = dataOffset;
  uint32_t lastStart = dataOffset;
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t next = ends[2 * k] + ends[2 * k + 1] * 256u;
    if (next - end > static_cast<uint32_t>(limit)) return false;  // also a length below 0
    lastStart = end;
    end = next;
  }
  // A field may end at the buffer's end, but none may start there: positioning at it would seek.
  if (end > available || (end == available && lastStart == end) ||
      HasPairLeadOrNul(reinterpret_cast<const char *>(record) + dataOffset,
                       static_cast<int>(end - dataOffset)))
    return false;
  SoRecordCells(instance, record, dataOffset, ends, count);
  stream->cursor = record + end;
  stream->count = static_cast<int32_t>(available - end);
  int last = state.fieldCount - 1;
  state.currentField = static_cast<int16_t>(last);
  state.fieldGroupBase = static_cast<int16_t>(last - last % kMaxDescriptors);
  state.textMore = 0;
  return true;
}

void ConvertFields(FilterInstance *instance, int wholeLimit) {
  FilterState &state = instance->state;
  BufferedStream *stream = state.stream;
  uint32_t recordStart = StreamTell(stream);
  state.recordFlag = static_cast<uint8_t>(StreamGetByte(stream));
  uint16_t dataOffset = StreamGetWord(stream);
  if (wholeLimit > 0 && HandOverWhole(instance, dataOffset, wholeLimit)) return;
  ReadGroupLengths(state, dataOffset);

  int step = qaformat::SkipsEverySecondField(state.blockFlagA, state.blockFlagB, state.recordFlag) ? 2 : 1;
  uint32_t data = recordStart + dataOffset;
  // Kept in locals: the converters cannot change them, but the compiler would read them again
  // after every converter call.
  const int fieldCount = state.fieldCount;
  FieldDescriptor *group = state.fields;  // the descriptor of field groupBase
  int groupBase = 0;
  for (int i = 0; i < fieldCount; i += step) {
    StreamSeekUnlessThere(stream, data);
    state.currentField = static_cast<int16_t>(i);
    const FieldDescriptor &field = group[i - groupBase];
    int16_t length = field.length;
    ConvertCell(instance, field);
    int next = i + step;
    if (next >= groupBase + kMaxDescriptors && next < fieldCount) {
      StartGroupFor(state, next);
      groupBase = state.fieldGroupBase;
    }
    data += static_cast<uint32_t>(static_cast<int32_t>(length));
  }
}

// After a sequential record: the next record block, or the end of the chain.
bool FindNextRecordBlock(FilterInstance *instance) {
  FilterState &state = instance->state;
  bool found = WalkChain(instance, [](const FilterState &current) {
    return BlockKind(current) == qaformat::kRecordKind ? WalkStep::kFound : WalkStep::kWalkOn;
  });
  state.save.recordBlockPos = state.blockStart;
  if (!found) return false;
  state.atRecordData = 1;
  state.resumeStreamPos = StreamTell(state.stream);
  state.resumeNextBlockPos = state.save.nextBlockPos;
  return true;
}

// Whether the stream and the block state are still those the sequential search left at the
// record to come, so reading its header again would change nothing.
bool StillAtRecordData(const FilterState &state) {
  return state.atRecordData != 0 && state.blockStart == state.save.recordBlockPos &&
         state.save.nextBlockPos == state.resumeNextBlockPos &&
         StreamTell(state.stream) == state.resumeStreamPos;
}

uint32_t ReadRecordAt(FilterInstance *instance, uint32_t blockPos, int wholeLimit) {
  FilterState &state = instance->state;
  state.currentField = 0;
  state.fieldGroupBase = 0;
  ConvertFields(instance, wholeLimit);
  if (state.sequentialRead) {
    if (!FindNextRecordBlock(instance)) {
      state.endOfData = 1;
      state.stopRequested = SoBreak(instance, SO_BREAK_RECORD, blockPos);
      state.stopRequested = SoBreak(instance, SO_BREAK_END_OF_DATA, 0);
      return state.stopRequested;
    }
    state.save.recordNumber = static_cast<uint16_t>(state.save.recordNumber + 1);
  }
  state.stopRequested = SoBreak(instance, SO_BREAK_RECORD, blockPos);
  return state.stopRequested;
}

}  // namespace

extern "C" QAFILTER_API uint32_t QAFILTER_CDECL VwStreamReadRecord(BufferedStream *stream, uint32_t blockPos,
                                                                   FilterInstance *instance) {
  FilterState &state = instance->state;
  state.stream = stream;
  // Position at the record block's data by reading its header, whatever it turns out to be.
  state.save.nextBlockPos = blockPos;
  ReadBlockHeader(instance);
  return ReadRecordAt(instance, blockPos, WholeRecordLimit(state));
}

extern "C" QAFILTER_API uint32_t QAFILTER_CDECL VwStreamRead(BufferedStream *stream,
                                                             FilterInstance *instance) {
  FilterState &state = instance->state;
  if (state.stream != stream) state.atRecordData = 0;
  state.stream = stream;
  state.sequentialRead = 1;
  state.stopRequested = 0;
  state.endOfData = 0;
  const int wholeLimit = WholeRecordLimit(state);
  while (state.stopRequested == 0) {
    state.fieldGroupBase = 0;
    uint32_t blockPos = state.save.recordBlockPos;
    // Read the header of the record to come again, so that the block's start and flags are its
    // own even when the host restored the position or read another record in between; unless
    // nothing has moved since the search found it.
    bool unmoved = StillAtRecordData(state);
    state.atRecordData = 0;
    if (!unmoved) {
      state.save.nextBlockPos = blockPos;
      if (ReadBlockHeader(instance) == kChainEnd) {
        // The chain ended before: there is no record here to deliver.
        state.stopRequested = SoBreak(instance, SO_BREAK_END_OF_DATA, 0);
        break;
      }
    }
    ReadRecordAt(instance, blockPos, wholeLimit);
    // Past the end-of-data break there is nothing left to read, whatever the host answered.
    if (state.endOfData) break;
  }
  state.sequentialRead = 0;
  return 0;
}
