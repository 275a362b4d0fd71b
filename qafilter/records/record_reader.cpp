// Reading records: one record per record block, every field handed to its type's converter,
// a break after each record and one more after the last.
#include "filter/so_routines.h"
#include "format/block_chain.h"
#include "records/converters.h"
#include "records/stream_runs.h"

namespace {

// Reads the end offsets of fields base.. (at most one group of 200) and stores each field's
// length, starting from `previous`, the end offset of the field before base.
void ReadGroupLengths(FilterState &s, uint16_t previous) {
  int count = s.fieldCount - s.fieldGroupBase;
  if (count > kMaxDescriptors) count = kMaxDescriptors;
  auto bytes = 2u * static_cast<uint32_t>(count);
  // Offsets the buffer holds whole are read straight from it.
  if (count > 0 && StreamBuffered(s.stream) >= bytes) {
    const uint8_t *ends = nullptr;
    StreamTakeRun(s.stream, bytes, &ends);
    for (int j = 0; j < count; ++j) {
      auto end = static_cast<uint16_t>(ends[2 * j] + ends[2 * j + 1] * 256u);
      s.fields[j].length = static_cast<int16_t>(end - previous);
      previous = end;
    }
    return;
  }
  for (int j = 0; j < kMaxDescriptors && s.fieldGroupBase + j < s.fieldCount; ++j) {
    uint16_t end = StreamGetWord(s.stream);
    s.fields[j].length = static_cast<int16_t>(end - previous);
    previous = end;
  }
}

// Moves to the group of 200 that holds field index `next`, reading its lengths again. The skip
// flags advance the index by 2, so this also happens when the index jumps over a group's start.
void StartGroupFor(FilterState &s, int next) {
  while (next >= s.fieldGroupBase + kMaxDescriptors) {
    s.fieldGroupBase = static_cast<int16_t>(s.fieldGroupBase + kMaxDescriptors);
    int lastOfPrevious = s.fieldGroupBase - 1;
    StreamSeek(s.stream,
               s.blockStart + qaformat::kRecordEndOffsetsPos + 2 * static_cast<uint32_t>(lastOfPrevious));
    uint16_t previous = StreamGetWord(s.stream);
    ReadGroupLengths(s, previous);
  }
}

void ConvertFields(FilterInstance *instance) {
  FilterState &s = instance->state;
  BufferedStream *stream = s.stream;
  uint32_t recordStart = StreamTell(stream);
  s.recordFlag = static_cast<uint8_t>(StreamGetByte(stream));
  uint16_t dataOffset = StreamGetWord(stream);
  ReadGroupLengths(s, dataOffset);

  int step = qaformat::SkipsEverySecondField(s.blockFlagA, s.blockFlagB, s.recordFlag) ? 2 : 1;
  uint32_t data = recordStart + dataOffset;
  // Kept in locals: the converters cannot change them, but the compiler would read them again
  // after every converter call.
  const int fieldCount = s.fieldCount;
  FieldDescriptor *group = s.fields;  // the descriptor of field groupBase
  int groupBase = 0;
  for (int i = 0; i < fieldCount; i += step) {
    StreamSeekUnlessThere(stream, data);
    s.currentField = static_cast<int16_t>(i);
    const FieldDescriptor &field = group[i - groupBase];
    int16_t length = field.length;
    ConverterFor(field.type)(instance);
    int next = i + step;
    if (next >= groupBase + kMaxDescriptors && next < fieldCount) {
      StartGroupFor(s, next);
      groupBase = s.fieldGroupBase;
    }
    data += static_cast<uint32_t>(static_cast<int32_t>(length));
  }
}

// After a sequential record: the next record block, or the end of the chain.
bool FindNextRecordBlock(FilterInstance *instance) {
  FilterState &s = instance->state;
  bool found = WalkChain(instance, [](const FilterState &at) {
    return BlockKind(at) == qaformat::kRecordKind ? WalkStep::kFound : WalkStep::kWalkOn;
  });
  s.save.recordBlockPos = s.blockStart;
  if (!found) return false;
  s.atRecordData = 1;
  s.resumeStreamPos = StreamTell(s.stream);
  s.resumeNextBlockPos = s.save.nextBlockPos;
  return true;
}

// Whether the stream and the block state are still those the sequential search left at the
// record to come, so reading its header again would change nothing.
bool StillAtRecordData(const FilterState &s) {
  return s.atRecordData != 0 && s.blockStart == s.save.recordBlockPos &&
         s.save.nextBlockPos == s.resumeNextBlockPos && StreamTell(s.stream) == s.resumeStreamPos;
}

uint32_t ReadRecordAt(FilterInstance *instance, uint32_t blockPos) {
  FilterState &s = instance->state;
  s.currentField = 0;
  s.fieldGroupBase = 0;
  ConvertFields(instance);
  if (s.sequentialRead) {
    if (!FindNextRecordBlock(instance)) {
      s.endOfData = 1;
      s.stopRequested = SoBreak(instance, SO_BREAK_RECORD, blockPos);
      s.stopRequested = SoBreak(instance, SO_BREAK_END_OF_DATA, 0);
      return s.stopRequested;
    }
    s.save.recordNumber = static_cast<uint16_t>(s.save.recordNumber + 1);
  }
  s.stopRequested = SoBreak(instance, SO_BREAK_RECORD, blockPos);
  return s.stopRequested;
}

}  // namespace

extern "C" QAFILTER_API uint32_t QAFILTER_CDECL VwStreamReadRecord(BufferedStream *stream, uint32_t blockPos,
                                                                   FilterInstance *instance) {
  FilterState &s = instance->state;
  s.stream = stream;
  // Position at the record block's data by reading its header, whatever it turns out to be.
  s.save.nextBlockPos = blockPos;
  ReadBlockHeader(instance);
  return ReadRecordAt(instance, blockPos);
}

extern "C" QAFILTER_API uint32_t QAFILTER_CDECL VwStreamRead(BufferedStream *stream,
                                                             FilterInstance *instance) {
  FilterState &s = instance->state;
  if (s.stream != stream) s.atRecordData = 0;
  s.stream = stream;
  s.sequentialRead = 1;
  s.stopRequested = 0;
  s.endOfData = 0;
  while (s.stopRequested == 0) {
    s.fieldGroupBase = 0;
    uint32_t blockPos = s.save.recordBlockPos;
    // Read the header of the record to come again, so that the block's start and flags are its
    // own even when the host restored the position or read another record in between; unless
    // nothing has moved since the search found it.
    bool unmoved = StillAtRecordData(s);
    s.atRecordData = 0;
    if (!unmoved) {
      s.save.nextBlockPos = blockPos;
      if (ReadBlockHeader(instance) == kChainEnd) {
        // The chain ended before: there is no record here to deliver.
        s.stopRequested = SoBreak(instance, SO_BREAK_END_OF_DATA, 0);
        break;
      }
    }
    ReadRecordAt(instance, blockPos);
    // Past the end-of-data break there is nothing left to read, whatever the host answered.
    if (s.endOfData) break;
  }
  s.sequentialRead = 0;
  return 0;
}
