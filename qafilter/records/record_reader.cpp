// Reading records: one record per record block, every field handed to its type's converter,
// a break after each record and one more after the last.
#include "filter/so_routines.h"
#include "format/block_chain.h"
#include "records/converters.h"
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

void ConvertFields(FilterInstance *instance) {
  FilterState &state = instance->state;
  BufferedStream *stream = state.stream;
  uint32_t recordStart = StreamTell(stream);
  state.recordFlag = static_cast<uint8_t>(StreamGetByte(stream));
  uint16_t dataOffset = StreamGetWord(stream);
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

uint32_t ReadRecordAt(FilterInstance *instance, uint32_t blockPos) {
  FilterState &state = instance->state;
  state.currentField = 0;
  state.fieldGroupBase = 0;
  ConvertFields(instance);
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
  return ReadRecordAt(instance, blockPos);
}

extern "C" QAFILTER_API uint32_t QAFILTER_CDECL VwStreamRead(BufferedStream *stream,
                                                             FilterInstance *instance) {
  FilterState &state = instance->state;
  if (state.stream != stream) state.atRecordData = 0;
  state.stream = stream;
  state.sequentialRead = 1;
  state.stopRequested = 0;
  state.endOfData = 0;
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
    ReadRecordAt(instance, blockPos);
    // Past the end-of-data break there is nothing left to read, whatever the host answered.
    if (state.endOfData) break;
  }
  state.sequentialRead = 0;
  return 0;
}
