#include "host/encoding/encoding.h"

#include <cstdint>
#include <cstring>

#include "host/encoding/code_page_list.h"

namespace qadb::host {
namespace {

constexpr char kRaw[] = "raw";

}  // namespace

const std::vector<std::string> &ByteTranscoder::Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const CodePageName &page : kCodePageNames) all.push_back(page.name);
    all.push_back(kRaw);
    return all;
  }();
  return names;
}

std::unique_ptr<ByteTranscoder> ByteTranscoder::Create(const std::string &name, Error *error) {
  // Names in any letter case; utf8 and utf-8 say the bytes are already UTF-8, which is what raw
  // passes on unchanged.
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "utf8" || lower == "utf-8") lower = kRaw;
  std::unique_ptr<ByteTranscoder> transcoder(new ByteTranscoder());
  if (lower == kRaw) return transcoder;
  size_t page = 0;
  while (page < kCodePageCount && lower != kCodePageNames[page].name) ++page;
  if (page == kCodePageCount) {
    *error = MakeError(ErrorKind::kUsage, "unknown encoding '" + name +
                                              "' (cp437, cp850, cp1252, latin1, or raw or utf8 for the "
                                              "bytes unchanged)");
    return nullptr;
  }
  transcoder->raw_ = false;
  for (size_t b = 0; b < 256; ++b) {
    const CodePageByte &from = kCodePageBytes[page][b];
    Mapping &m = transcoder->table_[b];
    std::memcpy(m.bytes, from.utf8, sizeof m.bytes);
    m.size = from.size;
  }
  transcoder->asciiIdentity_ = true;
  for (int b = 0; b < 0x80; ++b) {
    const Mapping &m = transcoder->table_[static_cast<size_t>(b)];
    if (m.size != 1 || m.bytes[0] != static_cast<char>(b)) transcoder->asciiIdentity_ = false;
  }
  // Bytes the code page leaves undefined cannot be written back; the first byte to hold a
  // character wins (a code page with two bytes for one character is not among those offered).
  for (int b = 255; b >= 0; --b) {
    const Mapping &m = transcoder->table_[static_cast<size_t>(b)];
    std::string sequence(m.bytes, m.size);
    if (sequence != kReplacementCharacter) transcoder->reverse_[sequence] = static_cast<char>(b);
  }
  return transcoder;
}

bool ByteTranscoder::Unchanged(std::string_view text) const {
  if (raw_) return true;
  if (!asciiIdentity_) return text.empty();
  // Eight bytes at a time: unchanged when no byte has its high bit set.
  const char *at = text.data();
  size_t left = text.size();
  uint64_t seen = 0;
  for (; left >= 8; at += 8, left -= 8) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    seen |= word;
  }
  for (; left > 0; ++at, --left) seen |= static_cast<unsigned char>(*at);
  return (seen & 0x8080808080808080ull) == 0;
}

void ByteTranscoder::Append(std::string_view text, std::string &out) const {
  if (Unchanged(text)) {
    out.append(text);
    return;
  }
  // One byte becomes at most three (every code page here maps into the BMP); four bytes are
  // copied per byte, so leave one spare.
  size_t start = out.size();
  out.resize(start + text.size() * 3 + 1);
  char *p = out.data() + start;
  for (char c : text) {
    const Mapping &m = table_[static_cast<unsigned char>(c)];
    std::memcpy(p, m.bytes, sizeof m.bytes);
    p += m.size;
  }
  out.resize(static_cast<size_t>(p - out.data()));
}

bool ByteTranscoder::Encode(std::string_view utf8, std::string &out, std::string *bad) const {
  if (raw_) {
    out.append(utf8);
    return true;
  }
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > utf8.size()) {
      *bad = "a byte that is not UTF-8";
      return false;
    }
    std::string character(utf8.substr(i, length));
    auto found = reverse_.find(character);
    if (found == reverse_.end()) {
      bad->assign(1, '\'');
      bad->append(character);
      bad->push_back('\'');
      return false;
    }
    out.push_back(found->second);
    i += length;
  }
  return true;
}

std::string ByteTranscoder::Convert(std::string_view text) const {
  std::string out;
  Append(text, out);
  return out;
}

}  // namespace qadb::host
