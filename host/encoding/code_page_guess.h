// Which code page a database's text was written in, judged from the text itself: nothing in the
// file records it. Each code page reads the bytes outside ASCII as some characters; the one whose
// characters make words (letters inside words, signs such as £ or ½ standing alone) wins, when it
// wins clearly. Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/table/table.h"

namespace qadb::host {

// Texts that hold a byte outside ASCII, in the order met: field names, then cells record by record.
class NonAsciiSamples : public TableStage {
 public:
  // The texts kept for judging; a database's first few thousand such texts decide as well as all.
  static constexpr size_t kKept = 2000;

  // True when text holds a byte outside ASCII (then it is counted, and kept while there is room).
  bool Add(std::string_view text);
  const std::vector<std::string> &samples() const { return samples_; }
  uint64_t count() const { return count_; }
  bool full() const { return samples_.size() >= kKept; }
  // Stop the reading once enough texts are kept (the export's first look); info reads on.
  void StopWhenFull(bool stop) { stopWhenFull_ = stop; }

  void OnFields(const std::vector<Field> &fields) override;
  void OnCell(size_t index, const Cell &cell) override;
  bool OnRowEnd(size_t cells, uint32_t blockPos) override;

 private:
  std::vector<std::string> samples_;
  uint64_t count_ = 0;
  bool stopWhenFull_ = false;
};

struct CodePageReading {
  const char *name;  // cp437, cp850, cp1252, latin1
  int score = 0;     // higher: more of the bytes read as letters in words and signs alone
  // The first samples as this page reads them, in UTF-8, each cut to 40 characters from a little
  // before its first byte outside ASCII, joined by " | ".
  std::string firstText;
};

struct CodePageGuess {
  std::vector<CodePageReading> readings;  // in the order cp437, cp850, cp1252, latin1
  // The page that wins clearly: the highest score, at least kClearMargin above every page that
  // reads the samples differently; among pages that read them alike, the first in that order.
  // None when no byte is outside ASCII or no page wins clearly.
  std::optional<size_t> winner;
  // The pages that read the samples exactly as the winner does (the winner among them).
  std::vector<size_t> alike;
};

inline constexpr int kClearMargin = 2;

// firstShown: how many samples firstText holds.
CodePageGuess GuessCodePage(const std::vector<std::string> &samples, size_t firstShown = 3);

}  // namespace qadb::host
