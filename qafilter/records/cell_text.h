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

  const char *Finish() {
    text[length] = '\0';
    return text;
  }

  char *text;
  int length = 0;
};

// Writing straight through a pointer, for the parts of a cell a converter knows to fit: a value
// converter's text comes from at most 99 stored characters, so its integer part, grouped, and
// its separators always fit in outText; only a long run of fraction zeros can reach the end.

// Integer characters at out, in groups of three with ',' between them when asked and there are
// at least four: "1234567" gives "1,234,567". Every character counts, digit or not. Returns the
// end.
inline char *PutGrouped(char *out, const char *digits, int count, bool group) {
  if (!group || count < 4) {
    CopyBytes(out, digits, static_cast<size_t>(count));
    return out + count;
  }
  int lead = count % 3 != 0 ? count % 3 : 3;
  memcpy(out, digits, 4);  // the lead, and a digit or two that the first group writes over
  out += lead;
  for (int at = lead; at < count; at += 3) {
    // One four-byte store a group: the character before the group stands in for its ','.
    memcpy(out, digits + at - 1, 4);
    out[0] = ',';
    out += 4;
  }
  return out;
}

// Exactly places fraction characters after out: the first ones available, cut without
// rounding, then '0' for those missing; whatever passes the end of cell's outText is cut. Returns
// the end.
inline char *PutFraction(char *cell, char *out, const char *fraction, int available, int places) {
  int taken = available < places ? available : places;
  CopyBytes(out, fraction, static_cast<size_t>(taken > 0 ? taken : 0));
  if (taken > 0) out += taken;
  int zeros = places - (taken > 0 ? taken : 0);
  int room = static_cast<int>(cell + CellText::kCapacity - out);
  if (zeros > room) zeros = room;
  if (zeros > 0) {
    memset(out, '0', static_cast<size_t>(zeros));
    out += zeros;
  }
  return out;
}
