// Where things are in a database file: the block chain, the describing blocks and the record
// blocks. Positions inside a block count from the block's first byte; 16-bit values are
// little-endian. Plain constants only, so that the filter (no standard library, no allocation)
// and the builder and the host share one description of the format.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qaformat {

// ---- The chain ------------------------------------------------------------------------------

// The first block header; the bytes before it are not part of the chain.
inline constexpr uint32_t kFirstBlockPos = 3584;

// Block header.
inline constexpr uint32_t kBlockClassPos = 0;
inline constexpr uint32_t kBlockLengthPos = 4;  // signed 16-bit; the chain ends at a length <= 0
inline constexpr uint32_t kBlockUsedPos = 6;    // the meaningful bytes, header included
inline constexpr uint32_t kBlockFlagAPos = 8;
inline constexpr uint32_t kBlockFlagBPos = 9;
inline constexpr uint32_t kBlockKindPos = 10;
inline constexpr uint32_t kBlockHeaderSize = 11;  // the block's data starts here
// The longest block: its length is a signed 16-bit value.
inline constexpr uint32_t kMaxBlockLength = 32767;

// A block's identity as the reader keeps it: class * 256 + kind.
constexpr uint16_t BlockType(uint8_t blockClass, uint8_t kind) {
  return static_cast<uint16_t>(blockClass << 8 | kind);
}
constexpr uint8_t KindOf(uint16_t blockType) { return static_cast<uint8_t>(blockType & 0xFF); }
constexpr uint8_t ClassOf(uint16_t blockType) { return static_cast<uint8_t>(blockType >> 8); }

// ---- Block kinds and the classes the searches ask for --------------------------------------

inline constexpr uint8_t kRecordKind = 1;
inline constexpr uint8_t kOlderNameKind = 2;   // older layout: field names and their continuations
inline constexpr uint8_t kHeaderKind = 4;      // display settings, together with kHeaderClass
inline constexpr uint8_t kDefinitionKind = 7;  // field definitions, class at most kMaxDefinitionClass
inline constexpr uint8_t kStructureKind = 8;   // the layout version
inline constexpr uint8_t kNewerNameKind = 25;  // newer layout: the field-name table
inline constexpr uint8_t kSkippedKind = 31;    // found by no search

inline constexpr uint8_t kHeaderClass = 1;
inline constexpr uint16_t kHeaderBlockType = BlockType(kHeaderClass, kHeaderKind);
inline constexpr uint8_t kMaxDefinitionClass = 5;
// Older-layout name blocks and their continuations are of this class or above. A name block of a
// lower class also qualifies when its data byte at 14 or 15 holds the value given here.
inline constexpr uint8_t kMinNameClass = 8;
inline constexpr uint32_t kNameBlockMarkPos14 = 14;
inline constexpr uint8_t kNameBlockMark14 = 50;
inline constexpr uint32_t kNameBlockMarkPos15 = 15;
inline constexpr uint8_t kNameBlockMark15 = 48;
// The older-layout name search gives up once the chain reaches this position (negative as a
// signed 32-bit value).
inline constexpr uint32_t kNameSearchLimit = 0x80000000u;

// ---- Structure block (kind 8) ---------------------------------------------------------------

inline constexpr uint32_t kLayoutPos = 46;
inline constexpr uint8_t kNewerLayoutVersion = 4;  // any other value: the older layout
inline constexpr uint8_t kOlderLayoutVersion = 3;  // what the builder writes for the older layout

// ---- Header block (class 1, kind 4): the display settings -----------------------------------

inline constexpr uint32_t kCurrencySymbolPos = 51;
inline constexpr uint32_t kCurrencyPositionPos = 57;  // 1 before the amount, 2 after, other none
inline constexpr uint32_t kCurrencySpacePos = 58;     // 1: a space between symbol and amount
inline constexpr uint32_t kMoneyDecimalsPos = 59;     // stored as decimals + 1
inline constexpr uint32_t kDecimalStylePos = 60;      // 2: decimal comma
inline constexpr uint32_t kTimeFormatPos = 61;
inline constexpr uint32_t kDateFormatPos = 62;
// The settings from kCurrencyPositionPos on are read in this order, one byte each.
inline constexpr uint32_t kLastSettingPos = kDateFormatPos;
// The structure and header blocks as the builder writes them: long enough for the last setting.
inline constexpr uint32_t kSettingsBlockLength = 64;

// ---- Field definitions (kind 7) -------------------------------------------------------------

inline constexpr uint32_t kDefinitionsPos = 11;  // definition k at kDefinitionsPos + k * size
inline constexpr uint32_t kOlderDefinitionSize = 30;
inline constexpr uint32_t kNewerDefinitionSize = 32;
constexpr uint32_t DefinitionSize(bool newerLayout) {
  return newerLayout ? kNewerDefinitionSize : kOlderDefinitionSize;
}
// The reader keeps the definitions of the first 200 fields; later groups of 200 reuse them.
inline constexpr int kMaxDefinitions = 200;
// A further definition is read only while its start + this is not beyond the block's used end.
inline constexpr uint32_t kDefinitionReadSpan = 29;

// Bytes of one definition, from its start.
inline constexpr uint32_t kUnnamedMarkPos = 2;
inline constexpr uint32_t kTypeClassPos = 3;
inline constexpr uint32_t kUnnamedFlagPos = 4;
inline constexpr uint32_t kAttributePos = 27;
inline constexpr uint8_t kUnnamedMark = 64;  // at kUnnamedMarkPos, with kUnnamedFlag at kUnnamedFlagPos
inline constexpr uint8_t kUnnamedFlag = 1;

// ---- Field names, older layout (kind 2) -----------------------------------------------------

// The scan counts the bytes it reads from here on against the used length.
inline constexpr uint32_t kOlderNameScanPos = 8;
inline constexpr uint8_t kNameEntryMarker[3] = {1, 0, 250};
// An entry: the marker, the name's length (one byte), bytes the reader skips, the name.
inline constexpr uint32_t kNameEntrySkipped = 6;
inline constexpr uint32_t kMaxOlderNameLength = 255;

// ---- Field names, newer layout (kind 25) ----------------------------------------------------

inline constexpr uint32_t kNewerNameTablePos = 12;  // fieldCount + 1 u16 entries
inline constexpr uint32_t kNewerNameBase = 11;      // the entries count from here

// ---- Record block (kind 1) ------------------------------------------------------------------

inline constexpr uint32_t kRecordFlagPos = 11;
inline constexpr uint32_t kRecordDataOffsetPos = 12;  // relative to kRecordOffsetBase
inline constexpr uint32_t kRecordEndOffsetsPos = 14;  // end offset of field k at + 2k
inline constexpr uint32_t kRecordOffsetBase = 11;
// The data offset of a record with n fields, as the builder writes it: the flag, the data
// offset itself and one end offset per field.
constexpr size_t RecordDataOffset(size_t fieldCount) { return 3 + 2 * fieldCount; }

// A record block whose flag A is 0 and flag B is 1, holding a record whose own flag is 1, is
// read with every second field left out (fields 0, 2, 4, ...).
inline constexpr uint8_t kAlternateFieldsFlagA = 0;
inline constexpr uint8_t kAlternateFieldsFlagB = 1;
inline constexpr uint8_t kAlternateFieldsRecordFlag = 1;
constexpr bool SkipsEverySecondField(uint8_t blockFlagA, uint8_t blockFlagB, uint8_t recordFlag) {
  return blockFlagA == kAlternateFieldsFlagA && blockFlagB == kAlternateFieldsFlagB &&
         recordFlag == kAlternateFieldsRecordFlag;
}

// Stored text: this byte starts a pair that is shown as two spaces.
inline constexpr uint8_t kSpacePairByte = 0xFF;

}  // namespace qaformat
