// Where the format keeps the facts the host needs to know a database's fields: the block chain,
// the structure, field-definition and header blocks, and the definition decode table.
#pragma once

#include <cstdint>

namespace qadb::host::format {

inline constexpr uint32_t kChainStart = 3584;

// Block header, relative to the block's first byte.
inline constexpr uint32_t kHeaderClass = 0;
inline constexpr uint32_t kHeaderLength = 4;
inline constexpr uint32_t kHeaderUsedLength = 6;
inline constexpr uint32_t kHeaderKind = 10;
inline constexpr uint32_t kBlockData = 11;

inline constexpr uint8_t kKindStructure = 8;
inline constexpr uint8_t kKindFieldDefinitions = 7;
inline constexpr uint8_t kMaxFieldDefinitionClass = 5;
inline constexpr uint16_t kTypeHeader = 0x104;  // class 1, kind 4

// Structure block: the layout byte.
inline constexpr uint32_t kStructureLayout = 46;
inline constexpr uint8_t kLayoutNewer = 4;

// Header block: the display settings.
inline constexpr uint32_t kCurrencySymbol = 51;
inline constexpr uint32_t kCurrencyPosition = 57;
inline constexpr uint32_t kCurrencySpace = 58;
inline constexpr uint32_t kMoneyDecimals = 59;  // decimals + 1
inline constexpr uint32_t kDecimalStyle = 60;
inline constexpr uint32_t kTimeFormat = 61;
inline constexpr uint32_t kDateFormat = 62;

// Field definitions: one per field from block position 11, of 30 (older) or 32 (newer) bytes.
inline constexpr uint32_t kDefinitionSizeOlder = 30;
inline constexpr uint32_t kDefinitionSizeNewer = 32;
inline constexpr uint32_t kDefinitionClass = 3;
inline constexpr uint32_t kDefinitionAttribute = 27;
inline constexpr uint32_t kDefinitionLastByte = 29;
inline constexpr uint8_t kClassMask = 0xF0;
inline constexpr uint8_t kClassNumeric = 0x10;
inline constexpr uint8_t kClassText3 = 0x20;
inline constexpr uint8_t kSubtypeMask = 0x1F;
inline constexpr uint8_t kAlignMask = 0x60;
// The definitions the reader keeps; a field of a later group of this many takes the definition
// at the same place in the first group.
inline constexpr uint32_t kDefinitionGroup = 200;
inline constexpr uint8_t kDecimalsAsStored = 127;

}  // namespace qadb::host::format
