// The cell being built in outText. Every converter writes through this one writer, so no cell
// can run past the buffer: whatever does not fit before the NUL is cut at the end.
#pragma once

#include <string.h>

#include "filter/instance.h"
#include "records/small_copy.h"

struct CellText {
  static constexpr int kCapacity = kOutTextSize - 1;  // characters, the NUL not counted

  explicit CellText(FilterInstance *instance) : text(instance->state.outText) {}

  int Room() const { return kCapacity - length; }
  char *End() { return text + length; }

  void Put(char c) {
    if (length < kCapacity) text[length++] = c;
  }

  // Copies up to count characters; returns how many fitted.
  int Append(const void *source, int count) {
    if (count > Room()) count = Room();
    if (count <= 0) return 0;
    CopyBytes(text + length, source, static_cast<size_t>(count));
    length += count;
    return count;
  }

  void Repeat(char c, int count) {
    if (count > Room()) count = Room();
    if (count <= 0) return;
    memset(text + length, c, static_cast<size_t>(count));
    length += count;
  }

  // Integer characters, in groups of three with ',' between them when asked and there are at
  // least four: "1234567" gives "1,234,567". Every character counts, digit or not.
  void AppendGrouped(const char *digits, int count, bool group) {
    if (!group || count < 4) {
      Append(digits, count);
      return;
    }
    if (count + count / 3 <= Room()) {  // it all fits: one pass, no cut to watch for
      char *out = End();
      int untilComma = count % 3 != 0 ? count % 3 : 3;
      for (int at = 0; at < count; ++at) {
        if (untilComma == 0) {
          *out++ = ',';
          untilComma = 3;
        }
        *out++ = digits[at];
        --untilComma;
      }
      length = static_cast<int>(out - text);
      return;
    }
    int lead = count % 3;
    if (lead != 0) {
      Append(digits, lead);
      Put(',');
    }
    for (int at = lead; at < count; at += 3) {
      if (at != lead) Put(',');
      Append(digits + at, 3);
    }
  }

  // Exactly places fraction characters: the first ones available, cut without rounding, then
  // '0' for those missing.
  void AppendFraction(const char *fraction, int available, int places) {
    int taken = available < places ? available : places;
    Append(fraction, taken);
    Repeat('0', places - taken);
  }

  const char *Finish() {
    text[length] = '\0';
    return text;
  }

  char *text;
  int length = 0;
};
