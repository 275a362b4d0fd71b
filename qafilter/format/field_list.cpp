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

ReadingState SaveReadingState(const FilterState &s) {
  return {StreamTell(s.stream), s.save.nextBlockPos, s.blockStart, s.blockEnd,
          s.blockType,          s.blockFlagA,        s.blockFlagB, s.fieldNamePos};
}

void RestoreReadingState(FilterState &s, const ReadingState &saved) {
  s.save.nextBlockPos = saved.nextBlockPos;
  s.blockStart = saved.blockStart;
  s.blockEnd = saved.blockEnd;
  s.blockType = saved.blockType;
  s.blockFlagA = saved.blockFlagA;
  s.blockFlagB = saved.blockFlagB;
  s.fieldNamePos = saved.fieldNamePos;
  StreamSeek(s.stream, saved.streamPos);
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
  explicit OlderNameScan(FilterInstance *instance) : instance_(instance), s_(instance->state) {
    StartBlock();
  }

  // Finds the next entry marker, moving on to continuation blocks as needed; false when the
  // names run out (no continuation block).
  bool FindMarker() {
    int matched = 0;
    for (;;) {
      uint16_t byte = StreamGetByte(s_.stream);
      ++read_;
      if (matched == 0) {
        if (byte == kNameEntryMarker[0]) {
          matched = 1;
        } else if (byte == kEndOfData) {
          // Nothing more can be found in this block: try the continuation.
          if (!NextBlock()) return false;
        }
        continue;
      }
      if (byte == kNameEntryMarker[matched]) {
        ++matched;
      } else {
        matched = byte == kNameEntryMarker[0] ? 1 : 0;  // a 1 restarts the marker
      }
      bool complete = matched == 3;
      if (read_ > used_) {
        if (!NextBlock()) return false;
        if (!complete) matched = 0;
      }
      if (complete) return true;
    }
  }

  void ReadEntryName(char *name) {
    uint32_t length = StreamGetByte(s_.stream) & 0xFF;
    StreamSeek(s_.stream, StreamTell(s_.stream) + fmt::kNameEntrySkipped);
    ReadName(s_.stream, length, name);
    read_ += static_cast<int32_t>(1 + fmt::kNameEntrySkipped + length);
  }

 private:
  void StartBlock() {
    StreamSeek(s_.stream, s_.fieldNamePos + fmt::kBlockUsedPos);
    used_ = static_cast<int16_t>(StreamGetWord(s_.stream));
    read_ = 0;
  }

  // The continuation is the block right after the current name block, if it is an older-layout
  // name block of the name class. The five data bytes after its header are read and not used.
  bool NextBlock() {
    if (!ReadBlockAfter(instance_, s_.fieldNamePos)) return false;
    for (int skipped = 0; skipped < 5; ++skipped) StreamGetByte(s_.stream);
    if (!(BlockKind(s_) == fmt::kOlderNameKind && BlockClass(s_) >= fmt::kMinNameClass)) return false;
    s_.fieldNamePos = s_.blockStart;
    StartBlock();
    return true;
  }

  FilterInstance *instance_;
  FilterState &s_;
  int16_t used_ = 0;
  int32_t read_ = 0;
};

void WriteOlderFieldList(FilterInstance *instance, FieldInfo *info) {
  FilterState &s = instance->state;
  OlderNameScan scan(instance);
  for (int i = 0; i < s.fieldCount; ++i) {
    const FieldDescriptor &field = s.fields[i % kMaxDescriptors];
    if (field.unnamed) {
      info->name[0] = '\0';
    } else if (scan.FindMarker()) {
      scan.ReadEntryName(info->name);
    } else {
      s.fieldCount = static_cast<int16_t>(i);  // the names ran out: the list ends here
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
  FilterState &s = instance->state;
  uint16_t part[kNewerTablePart];
  int partSize = s.fieldCount + 1 < kNewerTablePart ? s.fieldCount + 1 : kNewerTablePart;
  ReadTablePart(s.stream, s.fieldNamePos + fmt::kNewerNameTablePos, partSize, part);
  for (int i = 0; i < s.fieldCount; ++i) {
    uint16_t start = part[i % kNewerTablePart];
    if ((i + 1) % kNewerTablePart == 0) {
      ReadTablePart(s.stream, s.fieldNamePos + fmt::kNewerNameTablePos + 2 * static_cast<uint32_t>(i + 1),
                    partSize, part);
    }
    uint16_t end = part[(i + 1) % kNewerTablePart];
    StreamSeek(s.stream, s.fieldNamePos + fmt::kNewerNameBase + start);
    ReadName(s.stream, static_cast<uint16_t>(end - start), info->name);
    DescribeField(s.fields[i % kMaxDescriptors], info);
    SoFieldListItem(instance, info);
  }
}

}  // namespace

extern "C" QAFILTER_API uint32_t QAFILTER_CDECL VwStreamSection(BufferedStream *stream,
                                                                FilterInstance *instance) {
  FilterState &s = instance->state;
  s.stream = stream;
  SoSectionKind(instance);

  ReadingState saved = SaveReadingState(s);
  SoFieldListMark(instance, kSlotFieldListBegin);
  FieldInfo info;
  memset(&info, 0, sizeof info);
  info.size = sizeof(FieldInfo);
  info.hostValue = 15;
  if (s.newLayout) {
    WriteNewerFieldList(instance, &info);
  } else {
    WriteOlderFieldList(instance, &info);
  }
  SoFieldListMark(instance, kSlotFieldListEnd);
  RestoreReadingState(s, saved);
  return 0;
}
