// Writes "Q&A Database" files from a description: for the filter's tests, `qadb make`, benchmarks and
// fuzz corpora. The byte layout is documented in builder/FORMAT.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qaformat/display.h"
#include "qaformat/layout.h"

namespace qadb::builder {

// Structure byte 46: 4 = newer (32-byte definitions, kind-25 name block); older writes 3 (30-byte
// definitions, marker-scanned kind-2 name blocks).
enum class Layout { Older, Newer };

// One field definition. typeClass is definition byte 3, attribute definition byte 27.
struct FieldPlan {
  std::string name;
  uint8_t typeClass = 0x00;  // 0x10 numeric family, 0x20 second text class, 0x00 text
  uint8_t attribute = 0;     // subtype (mask 0x1F) | alignment bits (mask 0x60)
  bool unnamed = false;      // bytes 64 and 1 at definition positions 2 and 4; no older-layout name entry

  static FieldPlan Text(std::string name);
  static FieldPlan Text3(std::string name);  // class 0x20
  // decimals 0..7, or -1 = as stored (subtype 5, never grouped); throws std::invalid_argument otherwise.
  static FieldPlan Number(std::string name, int decimals, bool grouped);
  static FieldPlan Money(std::string name, bool grouped);  // subtype 13 / 23
  static FieldPlan Date(std::string name);                 // subtype 24
  static FieldPlan Time(std::string name);                 // subtype 25
  static FieldPlan Raw(std::string name, uint8_t typeClass, uint8_t attribute);

  // 1..3 sets alignment bits 0x20/0x40/0x60; 0 = type default. Throws std::invalid_argument otherwise.
  FieldPlan &Align(int align);
  FieldPlan &Unnamed();
};

// The header block (class 1, kind 4), bytes 51 and 57..62.
using DisplaySettings = qaformat::DisplaySettings;

struct RecordPlan {
  std::vector<std::string> values;  // stored bytes of each field (any bytes, e.g. "1994/03/07", "\xFF\x20")
  uint8_t recordFlag = 0;           // data byte 11 of the record block
  int blockFlagA = -1, blockFlagB = -1;  // header bytes 8/9 of this record's block; -1: DatabasePlan default
};

enum class BlockPlace {
  BeforeStructure,
  AfterStructure,
  AfterHeader,
  AfterFieldDefinitions,
  AfterFieldNames,  // after the older layout's continuation blocks too
  BeforeRecords,
  AfterFirstRecord,
  AtEnd,
};

// A block of any class and kind, its data from position 11; flag bytes 0.
struct ExtraBlock {
  uint8_t blockClass;
  uint8_t kind;
  std::vector<uint8_t> data;
  BlockPlace place;
};

struct DatabasePlan {
  Layout layout = Layout::Older;
  std::vector<FieldPlan> fields;
  DisplaySettings display;
  std::vector<RecordPlan> records;
  uint8_t recordBlockFlagA = 0, recordBlockFlagB = 0;
  // Older layout: at most this many name entries per name block; the rest go into continuation blocks
  // (kind 2, class 8) right after it. 0: all in one.
  size_t namesPerBlock = 0;
  std::vector<ExtraBlock> extraBlocks;  // e.g. kind 31 blocks, or other kinds every search must skip
  // For files that must fail to open.
  bool omitStructureBlock = false, omitHeaderBlock = false, omitFieldDefinitions = false,
       omitFieldNames = false;
  bool endWithZeroLengthBlock = false;  // a final header whose length is 0 (otherwise the chain ends at EOF)
};

// The file and where its blocks went (0 for an omitted block).
struct BuiltDatabase {
  std::vector<uint8_t> bytes;
  uint32_t structurePos = 0, headerPos = 0, fieldDefPos = 0, fieldNamePos = 0;
  std::vector<uint32_t> nameContinuationPos;  // older layout continuation blocks
  std::vector<uint32_t> recordBlockPos;       // one per record, in order
  std::vector<uint32_t> extraBlockPos;        // one per DatabasePlan::extraBlocks entry, in its order
};

// Position of the first block header; the bytes before it are zeros.
inline constexpr uint32_t kFirstBlockPos = qaformat::kFirstBlockPos;
// The longest block: its length is a signed 16-bit value.
inline constexpr size_t kMaxBlockLength = qaformat::kMaxBlockLength;

// Build and BuildDatabase throw std::invalid_argument on what the format cannot hold: a block over
// kMaxBlockLength, an older-layout name over 255 bytes, a record with more values than fields.
BuiltDatabase Build(const DatabasePlan &desc);
std::vector<uint8_t> BuildDatabase(const DatabasePlan &desc);
// Also throws std::runtime_error on I/O errors.
void WriteDatabase(const DatabasePlan &desc, const std::string &path);

}  // namespace qadb::builder
