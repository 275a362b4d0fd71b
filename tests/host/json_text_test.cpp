// JSON string literals against a byte-at-a-time reference, with each byte that needs escaping
// at every position of texts around the sixteen-byte pieces the search looks at.
#include "host/writers/json_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace qadb::host {
namespace {

std::string Reference(const std::string &text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

TEST(JsonString, EscapesLikeTheReferenceAtEveryPosition) {
  const char special[] = {'"', '\\', '\n', '\x01', '\x1F', '\0'};
  for (size_t length = 0; length <= 40; ++length) {
    for (char c : special) {
      for (size_t at = 0; at <= length; ++at) {
        // Plain bytes around it, high ones included (they are not escaped).
        std::string text;
        for (size_t i = 0; i < length; ++i)
          text.push_back(i % 5 == 0 ? '\xC3' : static_cast<char>(' ' + i % 90));
        if (at < length) text[at] = c;
        ASSERT_EQ(JsonString(text), Reference(text))
            << "length " << length << ", byte " << int{c} << " at " << at;
      }
    }
  }
}

// The one-pass check that lets a text go on in quotes as it is: any byte to escape or at 0x80 and
// above, at any position of a text of any length up to past two pieces, makes it not plain.
TEST(JsonString, PlainAsciiFoundAtEveryPosition) {
  const char notPlain[] = {'"', '\\', '\n', '\x01', '\x1F', '\0', '\x80', '\xFF'};
  for (size_t length = 0; length <= 40; ++length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text.push_back(i % 2 ? ' ' : '\x7F');  // the edges of plain ASCII
    ASSERT_TRUE(IsPlainJsonAscii(text)) << "length " << length;
    for (char c : notPlain) {
      for (size_t at = 0; at < length; ++at) {
        std::string marked = text;
        marked[at] = c;
        ASSERT_FALSE(IsPlainJsonAscii(marked)) << "length " << length << ", byte " << int{c} << " at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace qadb::host
