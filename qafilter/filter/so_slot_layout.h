// Where each SO routine number lives in the instance's routine table. The table is laid out as
// runs of routine numbers; two slots belong to no number and stay zero.
#pragma once

#include <stdint.h>

#include "qafilter.h"

struct SoSlotRun {
  int16_t first;  // 0 for a slot no number reaches
  int16_t last;
};

inline constexpr SoSlotRun kSoSlotRuns[] = {
    {1, 1},     {138, 139}, {129, 129}, {146, 146}, {131, 132}, {2, 26},    {135, 136}, {27, 30},
    {113, 113}, {109, 112}, {31, 35},   {104, 104}, {36, 69},   {122, 122}, {70, 75},   {114, 114},
    {76, 103},  {105, 108}, {115, 118}, {0, 0},     {0, 0},     {121, 121}, {123, 128}, {130, 130},
    {133, 134}, {137, 137}, {140, 140}, {143, 143}, {141, 142}, {144, 145}, {147, 148},
};

struct SoSlotMap {
  int16_t slotOf[SO_ROUTINE_LAST + 1];  // by routine number; -1 where there is no slot
  int slotsUsed;
};

constexpr SoSlotMap BuildSoSlotMap() {
  SoSlotMap map{};
  for (int16_t &slot : map.slotOf) slot = -1;
  int slot = 0;
  for (const SoSlotRun &run : kSoSlotRuns) {
    if (run.first == 0) {
      ++slot;
      continue;
    }
    for (int number = run.first; number <= run.last; ++number) map.slotOf[number] = static_cast<int16_t>(slot++);
  }
  map.slotsUsed = slot;
  return map;
}

inline constexpr SoSlotMap kSoSlotMap = BuildSoSlotMap();
static_assert(kSoSlotMap.slotsUsed == SO_ROUTINE_SLOTS);
static_assert(kSoSlotMap.slotOf[1] == 0 && kSoSlotMap.slotOf[148] == 147);
static_assert(kSoSlotMap.slotOf[119] == -1 && kSoSlotMap.slotOf[120] == -1);

// The numbers the filter calls, resolved once at compile time.
inline constexpr int kSlotBreak = kSoSlotMap.slotOf[SO_BREAK];
inline constexpr int kSlotCellText = kSoSlotMap.slotOf[SO_CELL_TEXT];
inline constexpr int kSlotCellTextFirst = kSoSlotMap.slotOf[SO_CELL_TEXT_FIRST];
inline constexpr int kSlotCellTextNext = kSoSlotMap.slotOf[SO_CELL_TEXT_NEXT];
inline constexpr int kSlotFieldListBegin = kSoSlotMap.slotOf[SO_FIELD_LIST_BEGIN];
inline constexpr int kSlotFieldListItem = kSoSlotMap.slotOf[SO_FIELD_LIST_ITEM];
inline constexpr int kSlotFieldListEnd = kSoSlotMap.slotOf[SO_FIELD_LIST_END];
inline constexpr int kSlotSectionKind = kSoSlotMap.slotOf[SO_SECTION_KIND];
