// VwStreamSection: the section kind and the field list, names from the field-name block, kinds
// and alignment from the descriptors. Afterwards the reading state is as it was before.
#include <string.h>

#include "filter/so_routines.h"
#include "format/block_chain.h"

namespace {

namespace fmt = qaformat;
using fmt::kNameEntryMarker;
constexpr int kNewerTablePart = 50;
constexpr uint32_t kWidthAfterFirstNonText = 20;

// Everything a name scan may move: put back afterwards so reading resumes where it stood.
struct ReadingState {
  uint32_t streamPos;
  uint32_t nextBlockPos;
  uint32_t blockStart;
  uint32_t blockEnd;
  uint16_t blockType;
  uint8_t blockFlagA;
  uint8_t blockFlagB;
  uint32_t fieldNamePos;
};

ReadingState SaveReadingState(const FilterState &state) {
  return {StreamTell(state.stream), state.save.nextBlockPos, state.blockStart, state.blockEnd,
          state.blockType,          state.blockFlagA,        state.blockFlagB, state.fieldNamePos};
}

void RestoreReadingState(FilterState &state, const ReadingState &saved) {
  state.save.nextBlockPos = saved.nextBlockPos;
  state.blockStart = saved.blockStart;
  state.blockEnd = saved.blockEnd;
  state.blockType = saved.blockType;
  state.blockFlagA = saved.blockFlagA;
  state.blockFlagB = saved.blockFlagB;
  state.fieldNamePos = saved.fieldNamePos;
  StreamSeek(state.stream, saved.streamPos);
}

// Reads a stored name of `length` bytes into the 40-byte member: the first 39 bytes and a NUL.
// The stream is left after the whole stored name.
void ReadName(BufferedStream *stream, uint32_t length, char *name) {
  uint32_t copied = length < QAFILTER_FIELD_NAME_SIZE - 1 ? length : QAFILTER_FIELD_NAME_SIZE - 1;
  for (uint32_t i = 0; i < copied; ++i) name[i] = static_cast<char>(StreamGetByte(stream));
  name[copied] = '\0';
  if (copied < length) StreamSeek(stream, StreamTell(stream) + (length - copied));
}

void DescribeField(const FieldDescriptor &field, FieldInfo *info) {
  info->kind = field.type == kText ? QAFILTER_KIND_TEXT : QAFILTER_KIND_OTHER;
  if (field.type != kText) info->width = kWidthAfterFirstNonText;
  info->alignment = field.align;
}

// The older layout's scan over name entries, block by block.
class OlderNameScan {
 public:
  explicit OlderNameScan(FilterInstance *instance) : instance_(instance), state_(instance->state) {
    StartBlock();
  }

  // Finds the next entry marker, moving on to continuation blocks as needed; false when the
  // names run out (no continuation block).
  bool FindMarker() {
    int matched = 0;
    EnterClean(StreamTell(state_.stream));
    for (;;) {
      if (matched == 0) {
        SkipWhereNothingCanHappen();
        if (SearchForMarkerStart() == kNameEntryMarker[0]) {
          matched = 1;
        } else if (!NextBlock()) {
          // Nothing more can be found in this block, and there is no continuation.
          return false;
        }
        continue;
      }
      uint16_t byte = StreamGetByte(state_.stream);
      ++read_;
      Extend(byte);
      if (byte == kNameEntryMarker[matched]) {
        ++matched;
      } else {
        matched = byte == kNameEntryMarker[0] ? 1 : 0;  // a 1 restarts the marker
      }
      bool complete = matched == 3;
      // The stretch read so far held no complete marker: it ends where this one starts.
      if (complete) cleanTo_ = StreamTell(state_.stream) - 3;
      if (read_ > used_) {
        if (!NextBlock()) return false;
        if (!complete) matched = 0;
      }
      if (complete) return true;
    }
  }

  void ReadEntryName(char *name) {
    uint32_t length = StreamGetByte(state_.stream) & 0xFF;
    StreamSeek(state_.stream, StreamTell(state_.stream) + fmt::kNameEntrySkipped);
    ReadName(state_.stream, length, name);
    read_ += 1 + fmt::kNameEntrySkipped + length;
  }

 private:
  // Continuation blocks usually lie inside the bytes the scan of the block before them has read,
  // and each block's scan starts again from its own position 8. Without the two shortcuts below,
  // a chain of such blocks would have the same bytes read once per block. Both step over bytes
  // only where reading them could change nothing, and count the bytes stepped over as read, so
  // the names found and the block moves are exactly those of reading every byte.
  //
  // The clean stretch: bytes from cleanFrom_ to cleanTo_ the scan has read with no marker
  // completed in them and no end of the data. Scanning from inside it, nothing can happen until a
  // byte close to the point where the count passes the used length (a marker attempt there moves
  // to the next block): the scan goes straight to three bytes before that point, where whatever
  // attempt was under way is of no more consequence.
  void EnterClean(uint32_t at) {
    if (at < cleanFrom_ || at > cleanTo_) cleanFrom_ = cleanTo_ = at;
  }

  void Extend(uint16_t byte) {
    uint32_t at = StreamTell(state_.stream);
    if (at > cleanTo_ && byte != kEndOfData) cleanTo_ = at;
  }

  void SkipWhereNothingCanHappen() {
    BufferedStream *stream = state_.stream;
    uint32_t at = StreamTell(stream);
    EnterClean(at);
    // The first byte at which a marker attempt can leave the block.
    int64_t leaves = static_cast<int64_t>(at) + (used_ - read_);
    int64_t to = (leaves < cleanTo_ ? leaves : static_cast<int64_t>(cleanTo_)) - 3;
    if (to <= static_cast<int64_t>(at)) return;
    StreamSeek(stream, static_cast<uint32_t>(to));
    read_ += to - at;
  }

  // Reads on to the next 1 (the start of a marker) or the end of the data, and returns what it
  // stopped at, counting every byte read. The stretch of the last search (bytes that held no 1
  // and were not the end of the data) is remembered: a search that starts inside it, or comes to
  // its start, goes straight to where that search stopped.
  uint16_t SearchForMarkerStart() {
    BufferedStream *stream = state_.stream;
    uint32_t at = StreamTell(stream);
    uint32_t stretchStart = at;
    bool known = stretchEnd_ > stretchStart_;
    for (;;) {
      if (known && at >= stretchStart_ && at < stretchEnd_) {
        // The clean stretch takes in the bytes stepped over only where no marker can begin just
        // before them and end among them: where it reaches two bytes past them already, or
        // starts with them.
        bool joins = uint64_t{cleanTo_} >= uint64_t{at} + 2 || at == cleanFrom_;
        StreamSeek(stream, stretchEnd_);
        read_ += stretchEnd_ - at;
        at = stretchEnd_;
        if (stretchStart > stretchStart_) stretchStart = stretchStart_;
        known = false;
        if (!joins) cleanFrom_ = cleanTo_ = at;
        if (at > cleanTo_) cleanTo_ = at;
      }
      uint16_t byte = StreamGetByte(stream);
      ++read_;
      if (byte == kNameEntryMarker[0] || byte == kEndOfData) {
        stretchStart_ = stretchStart;
        stretchEnd_ = at;  // the end of the data does not move the stream; a byte read does
        if (byte != kEndOfData && at + 1 > cleanTo_) cleanTo_ = at + 1;
        if (byte == kEndOfData && at > cleanTo_) cleanTo_ = at;
        return byte;
      }
      ++at;
    }
  }

  void StartBlock() {
    StreamSeek(state_.stream, state_.fieldNamePos + fmt::kBlockUsedPos);
    used_ = static_cast<int16_t>(StreamGetWord(state_.stream));
    read_ = 0;
  }

  // The continuation is the block right after the current name block, if it is an older-layout
  // name block of the name class. Five data bytes after its header are read and not used.
  bool NextBlock() {
    if (!ReadBlockAfter(instance_, state_.fieldNamePos)) return false;
    // As the name block's search does, the data bytes up to the marks at 14 and 15.
    for (uint32_t at = fmt::kBlockHeaderSize; at <= fmt::kNameBlockMarkPos15; ++at)
      StreamGetByte(state_.stream);
    if (!(BlockKind(state_) == fmt::kOlderNameKind && BlockClass(state_) >= fmt::kMinNameClass)) return false;
    state_.fieldNamePos = state_.blockStart;
    StartBlock();
    return true;
  }

  FilterInstance *instance_;
  FilterState &state_;
  int16_t used_ = 0;
  int64_t read_ = 0;  // bytes read since the block's position 8
  // The last search for a 1: [stretchStart_, stretchEnd_) held none, and stretchEnd_ is where it
  // stopped, at a 1 or at the end of the data.
  uint32_t stretchStart_ = 0;
  uint32_t stretchEnd_ = 0;
  // Read with no marker completed and no end of the data in between.
  uint32_t cleanFrom_ = 0;
  uint32_t cleanTo_ = 0;
};

void WriteOlderFieldList(FilterInstance *instance, FieldInfo *info) {
  FilterState &state = instance->state;
  OlderNameScan scan(instance);
  for (int i = 0; i < state.fieldCount; ++i) {
    const FieldDescriptor &field = state.fields[i % kMaxDescriptors];
    if (field.unnamed) {
      info->name[0] = '\0';
    } else if (scan.FindMarker()) {
      scan.ReadEntryName(info->name);
    } else {
      state.fieldCount = static_cast<int16_t>(i);  // the names ran out: the list ends here
      return;
    }
    DescribeField(field, info);
    SoFieldListItem(instance, info);
  }
}

void ReadTablePart(BufferedStream *stream, uint32_t from, int count, uint16_t *part) {
  StreamSeek(stream, from);
  for (int k = 0; k < count; ++k) part[k] = StreamGetWord(stream);
}

void WriteNewerFieldList(FilterInstance *instance, FieldInfo *info) {
  FilterState &state = instance->state;
  uint16_t part[kNewerTablePart];
  int partSize = state.fieldCount + 1 < kNewerTablePart ? state.fieldCount + 1 : kNewerTablePart;
  ReadTablePart(state.stream, state.fieldNamePos + fmt::kNewerNameTablePos, partSize, part);
  for (int i = 0; i < state.fieldCount; ++i) {
    uint16_t start = part[i % kNewerTablePart];
    if ((i + 1) % kNewerTablePart == 0) {
      ReadTablePart(state.stream,
                    state.fieldNamePos + fmt::kNewerNameTablePos + 2 * static_cast<uint32_t>(i + 1), partSize,
                    part);
    }
    uint16_t end = part[(i + 1) % kNewerTablePart];
    StreamSeek(state.stream, state.fieldNamePos + fmt::kNewerNameBase + start);
    ReadName(state.stream, static_cast<uint16_t>(end - start), info->name);
    DescribeField(state.fields[i % kMaxDescriptors], info);
    SoFieldListItem(instance, info);
  }
}

}  // namespace

extern "C" QAFILTER_API uint32_t QAFILTER_CDECL VwStreamSection(BufferedStream *stream,
                                                                FilterInstance *instance) {
  FilterState &state = instance->state;
  state.stream = stream;
  SoSectionKind(instance);

  ReadingState saved = SaveReadingState(state);
  SoFieldListMark(instance, kSlotFieldListBegin);
  FieldInfo info;
  memset(&info, 0, sizeof info);
  info.size = sizeof(FieldInfo);
  info.hostValue = 15;
  if (state.newLayout) {
    WriteNewerFieldList(instance, &info);
  } else {
    WriteOlderFieldList(instance, &info);
  }
  SoFieldListMark(instance, kSlotFieldListEnd);
  RestoreReadingState(state, saved);
  return 0;
}
