// The instance block: everything about one open database. The host sees its first 16 bytes
// (the save data) and the size of the private part, after which the host's routine table lies.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "io/buffered_stream.h"
#include "qafilter.h"
#include "qaformat/field_definition.h"

// The type codes come from the format's decode table.
using qaformat::FieldType;
using qaformat::kDate;
using qaformat::kMoney;
using qaformat::kNumber;
using qaformat::kSecondClassText;
using qaformat::kText;
using qaformat::kTextReserved;
using qaformat::kTime;

struct FieldDescriptor {
  uint16_t type;        // FieldType
  int16_t length;       // stored length in the current record
  uint8_t align;        // 1, 2 or 3
  uint8_t decimals;     // number fields: places shown; 127 = as stored
  uint8_t groupDigits;  // 1 = integer digits grouped by three
  uint8_t unnamed;      // 1 = no entry in the older layout's name block
};

constexpr int kMaxDescriptors = qaformat::kMaxDefinitions;
constexpr int kOutTextSize = 252;  // cell text with its NUL
constexpr int kRawTextSize = 100;  // stored text with its NUL
constexpr size_t kPrivatePartSize = 2200;

// The filter's own state: the save data first, then the rest of the private part.
struct FilterState {
  StreamSaveData save;
  uint32_t blockStart;
  uint32_t blockEnd;
  int16_t fieldCount;
  int16_t currentField;
  uint32_t fieldDefPos;
  int16_t fieldGroupBase;
  uint16_t blockType;  // class * 256 + kind
  uint32_t fieldNamePos;
  BufferedStream *stream;
  char outText[kOutTextSize];
  char rawText[kRawTextSize];
  FieldDescriptor fields[kMaxDescriptors];
  uint8_t currencySymbol;
  uint8_t currencyPosition;
  uint8_t currencySpace;
  uint8_t moneyDecimals;
  uint8_t decimalStyle;
  uint8_t timeFormat;
  uint8_t dateFormat;
  uint8_t blockFlagA;
  uint8_t blockFlagB;
  uint8_t recordFlag;
  int16_t textRemaining;
  uint32_t textMore;
  int16_t fieldDefSize;
  uint16_t stopRequested;
  uint32_t sequentialRead;
  uint32_t newLayout;
  uint32_t endOfData;  // the last sequential search met the end of the chain
  // Set when the sequential search leaves the stream at the data of the record at
  // save.recordBlockPos, with the block state its header gives and save.nextBlockPos past it, so
  // the next sequential record need not read that header again. ReadBlockHeader and VwStreamSeek
  // clear it; the positions it was set at are checked as well, for a host that changed the
  // save data or passes another stream.
  uint32_t atRecordData;
  uint32_t resumeStreamPos;
  uint32_t resumeNextBlockPos;
  // The host's SORecordCells, registered apart from the numbered table; null when it takes
  // every record cell by cell.
  VwRoutine recordCells;
};

struct FilterInstance {
  FilterState state;
  uint8_t reserved[kPrivatePartSize - sizeof(FilterState)];
  VwRoutine soRoutines[SO_ROUTINE_SLOTS];
  VwUser user1;
  VwUser user2;
  FilterInstance *self;
  uint32_t tail;  // pads the block to its documented size on 32-bit builds
};

static_assert(offsetof(FilterInstance, state) == 0);
static_assert(offsetof(FilterState, save) == 0);
static_assert(sizeof(StreamSaveData) == 16);
static_assert(offsetof(StreamSaveData, streamPos) == 0);
static_assert(offsetof(StreamSaveData, recordNumber) == 4);
static_assert(offsetof(StreamSaveData, nextBlockPos) == 8);
static_assert(offsetof(StreamSaveData, recordBlockPos) == 12);
static_assert(offsetof(FilterInstance, soRoutines) == kPrivatePartSize);
static_assert(sizeof(FieldDescriptor) == 8);
static_assert(sizeof(FieldInfo) == 68);
static_assert(offsetof(FieldInfo, name) == 8);
static_assert(offsetof(FieldInfo, kind) == 48);
static_assert(offsetof(FieldInfo, alignment) == 64);
static_assert(offsetof(FilterInfo, displayName) == 16);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(FilterInstance) == 2808);
static_assert(sizeof(VwRoutine) * VW_ROUTINE_TABLE_SLOTS == 144);
static_assert(sizeof(HostIo) == 36);
#endif
