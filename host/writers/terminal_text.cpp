#include "host/writers/terminal_text.h"

namespace qadb::host {

void AppendShownOnTerminal(std::string_view text, bool keepLineBreaks, std::string &out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 || c == 0x7F) && !(keepLineBreaks && (c == '\n' || c == '\t'))) {
      out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      auto control = static_cast<unsigned char>(text[++i]);  // U+0080 to U+009F in UTF-8
      out += {'\\', 'u', '0', '0', kHex[control >> 4], kHex[control & 15]};
    } else {
      out += static_cast<char>(c);
    }
  }
}

std::string ShownOnTerminal(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  AppendShownOnTerminal(text, false, shown);
  return shown;
}

}  // namespace qadb::host
