#include "host/writers/terminal_text.h"

namespace qadb::host {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsContinuation(std::string_view text, size_t i) {
  return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
}

// The length of the UTF-8 character at i (a byte of 0x80 or more there), or 0 for a byte that
// starts none (a raw byte of a code page, or of a broken text).
size_t CharacterLength(std::string_view text, size_t i) {
  auto lead = static_cast<unsigned char>(text[i]);
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  for (size_t k = 1; k < length; ++k) {
    if (!IsContinuation(text, i + k)) return 0;
  }
  return length;
}

}  // namespace

void AppendShownOnTerminal(std::string_view text, bool keepLineBreaks, std::string &out) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if ((c < 0x20 || c == 0x7F) && !(keepLineBreaks && (c == '\n' || c == '\t'))) {
        out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
      } else {
        out += static_cast<char>(c);
      }
      continue;
    }
    size_t length = CharacterLength(text, i);
    if (length == 0) {
      // A byte on its own (--encoding raw, a broken text): from 0x80 to 0x9F a terminal in an
      // 8-bit mode takes it for a C1 control (0x9B starts an escape sequence).
      if (c <= 0x9F) {
        out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
      } else {
        out += static_cast<char>(c);
      }
    } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      auto control = static_cast<unsigned char>(text[i + 1]);  // U+0080 to U+009F in UTF-8
      out += {'\\', 'u', '0', '0', kHex[control >> 4], kHex[control & 15]};
    } else {
      out.append(text.substr(i, length));
    }
    i += length == 0 ? 0 : length - 1;
  }
}

std::string ShownOnTerminal(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  AppendShownOnTerminal(text, false, shown);
  return shown;
}

}  // namespace qadb::host
