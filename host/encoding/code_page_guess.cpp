#include "host/encoding/code_page_guess.h"

#include "host/encoding/code_page_list.h"

namespace qadb::host {
namespace {

bool OutsideAscii(unsigned char byte) { return byte >= 0x80; }

bool AsciiLetter(unsigned char byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }

// What a character read from a byte outside ASCII is, as far as telling words from noise goes.
enum class Kind { kLetter, kGreek, kSign, kApostrophe, kNoise };

Kind KindOf(uint32_t c) {
  if (c == 0xD7 || c == 0xF7) return Kind::kSign;  // × ÷
  if ((c >= 0xC0 && c <= 0xFF) || c == 0xAA || c == 0xBA || c == 0xB5) return Kind::kLetter;
  if (c >= 0x100 && c <= 0x17F) return Kind::kLetter;  // Latin Extended-A: Œ œ Š š Ž ž ...
  if (c >= 0x370 && c <= 0x3FF) return Kind::kGreek;
  if (c >= 0xA0 && c <= 0xBF) return Kind::kSign;  // £ ¥ § ° ½ « » ¿ ¡ and the like
  if (c == 0x2019) return Kind::kApostrophe;
  if ((c >= 0x2013 && c <= 0x2014) || (c >= 0x2018 && c <= 0x201E) || (c >= 0x2020 && c <= 0x2022) ||
      c == 0x2026 || c == 0x2030 || c == 0x2039 || c == 0x203A || c == 0x20AC || c == 0x2122 ||
      c == 0x2C6 || c == 0x2DC)
    return Kind::kSign;  // dashes, quotes, dagger, bullet, ellipsis, per mille, euro, trade mark
  // C1 controls, box drawing, blocks, mathematical signs, U+FFFD: what no text is made of.
  return Kind::kNoise;
}

// The code point of a table entry (one to three bytes of UTF-8).
uint32_t CodePoint(const CodePageByte &entry) {
  const auto *b = reinterpret_cast<const unsigned char *>(entry.utf8);
  switch (entry.size) {
    case 1:
      return b[0];
    case 2:
      return ((b[0] & 0x1Fu) << 6) | (b[1] & 0x3Fu);
    default:
      return ((b[0] & 0x0Fu) << 12) | ((b[1] & 0x3Fu) << 6) | (b[2] & 0x3Fu);
  }
}

// A byte outside ASCII inside a word: next to a letter or to another byte outside ASCII.
bool InWord(std::string_view text, size_t i) {
  auto wordy = [&](size_t at) {
    auto byte = static_cast<unsigned char>(text[at]);
    return AsciiLetter(byte) || OutsideAscii(byte);
  };
  return (i > 0 && wordy(i - 1)) || (i + 1 < text.size() && wordy(i + 1));
}

int Points(Kind kind, bool inWord) {
  switch (kind) {
    case Kind::kLetter:
      return inWord ? 2 : 1;
    case Kind::kApostrophe:
      return inWord ? 2 : 1;  // don’t
    case Kind::kSign:
      return inWord ? 0 : 1;
    case Kind::kGreek:
      return inWord ? -1 : 0;  // a Greek letter inside a Latin word
    case Kind::kNoise:
      break;
  }
  return -2;
}

void AppendRead(const CodePageByte *page, std::string_view text, std::string &out) {
  for (char c : text) {
    const CodePageByte &entry = page[static_cast<unsigned char>(c)];
    out.append(entry.utf8, entry.size);
  }
}

// What is shown of a sample: at most kShownBytes, from a little before its first byte outside
// ASCII (every byte is one character in these code pages).
constexpr size_t kShownBytes = 40;
constexpr size_t kShownBefore = 12;

std::string_view ShownPart(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && !OutsideAscii(static_cast<unsigned char>(text[first]))) ++first;
  size_t start = first > kShownBefore ? first - kShownBefore : 0;
  return text.substr(start, kShownBytes);
}

}  // namespace

bool NonAsciiSamples::Add(std::string_view text) {
  bool outside = false;
  for (char c : text) outside = outside || OutsideAscii(static_cast<unsigned char>(c));
  if (!outside) return false;
  ++count_;
  if (!full()) samples_.emplace_back(text);
  return true;
}

void NonAsciiSamples::OnFields(const std::vector<Field> &fields) {
  for (const Field &field : fields) Add(field.name);
}

void NonAsciiSamples::OnCell(size_t, const Cell &cell) {
  if (!cell.null) Add(cell.text());
}

bool NonAsciiSamples::OnRowEnd(size_t, uint32_t) { return !(stopWhenFull_ && full()); }

CodePageGuess GuessCodePage(const std::vector<std::string> &samples, size_t firstShown) {
  CodePageGuess guess;
  std::vector<std::string> whole(kCodePageCount);
  for (size_t p = 0; p < kCodePageCount; ++p) {
    CodePageReading reading;
    reading.name = kCodePageNames[p].name;
    const CodePageByte *page = kCodePageBytes[p];
    for (size_t s = 0; s < samples.size(); ++s) {
      std::string_view text = samples[s];
      for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (OutsideAscii(byte)) reading.score += Points(KindOf(CodePoint(page[byte])), InWord(text, i));
      }
      AppendRead(page, text, whole[p]);
      whole[p].push_back('\0');
      if (s < firstShown) {
        if (s > 0) reading.firstText += " | ";
        AppendRead(page, ShownPart(text), reading.firstText);
      }
    }
    guess.readings.push_back(std::move(reading));
  }
  if (samples.empty()) return guess;
  size_t best = 0;
  for (size_t p = 1; p < kCodePageCount; ++p) {
    if (guess.readings[p].score > guess.readings[best].score) best = p;
  }
  int top = guess.readings[best].score;
  if (top <= 0) return guess;
  std::vector<size_t> alike;
  for (size_t p = 0; p < kCodePageCount; ++p) {
    if (whole[p] == whole[best]) {
      alike.push_back(p);
    } else if (guess.readings[p].score > top - kClearMargin) {
      return guess;  // another reading comes too close
    }
  }
  guess.winner = alike.front();
  guess.alike = std::move(alike);
  return guess;
}

}  // namespace qadb::host
