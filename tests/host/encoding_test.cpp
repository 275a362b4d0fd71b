#include "host/encoding/encoding.h"

#include <gtest/gtest.h>

#include "host/encoding/code_page_list.h"
#include "host/encoding/iconv_byte.h"

namespace qadb::host {
namespace {

std::unique_ptr<ByteTranscoder> Make(const std::string &name) {
  Error error;
  auto t = ByteTranscoder::Create(name, &error);
  EXPECT_NE(t, nullptr) << error.detail;
  return t;
}

struct ByteCase {
  const char *encoding;
  std::string stored;
  std::string utf8;
};

TEST(ByteTranscoder, ConvertsTheCodePages) {
  const ByteCase cases[] = {
      {"cp437", "Z\x6F\x89", "Zo\xC3\xAB"},                               // ë
      {"cp437", "\x81\xE1\xAB", "\xC3\xBC\xC3\x9F\xC2\xBD"},              // ü ß ½
      {"cp437", "\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},  // box drawing
      {"cp850", "\x9D", "\xC3\x98"},                                      // Ø
      {"cp1252", "\x80", "\xE2\x82\xAC"},                                 // €
      {"cp1252", "\x81", "\xEF\xBF\xBD"},  // undefined in cp1252: the replacement character
      {"latin1", "\xE9", "\xC3\xA9"},      // é
      {"raw", "\x81\xFF", "\x81\xFF"},
      {"cp437", "", ""},
  };
  for (const ByteCase &c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + " " + c.utf8);
    auto t = Make(c.encoding);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Convert(c.stored), c.utf8);
    std::string back, bad;
    if (c.utf8 != "\xEF\xBF\xBD") {
      EXPECT_TRUE(t->Encode(c.utf8, back, &bad)) << bad;
      EXPECT_EQ(back, c.stored);
    }
  }
}

// The compiled-in tables were generated from iconv at build time: they must still say what this
// system's iconv says, for every byte of every code page.
TEST(ByteTranscoder, TablesAgreeWithIconvOnEveryByte) {
  for (const CodePageName &page : kCodePageNames) {
    SCOPED_TRACE(page.name);
    std::vector<std::string> expected = IconvCodePage(page.iconvName);
    ASSERT_EQ(expected.size(), 256u);
    auto t = Make(page.name);
    ASSERT_NE(t, nullptr);
    for (int b = 0; b < 256; ++b) {
      EXPECT_EQ(t->Convert(std::string(1, static_cast<char>(b))), expected[static_cast<size_t>(b)])
          << "byte " << b;
    }
  }
}

TEST(ByteTranscoder, AppendsToWhatIsThere) {
  auto t = Make("cp437");
  std::string out = "x";
  t->Append("\x82", out);
  t->Append("y", out);
  EXPECT_EQ(out, "x\xC3\xA9y");
}

TEST(ByteTranscoder, RefusesUnknownNamesAndCharactersOutsideTheCodePage) {
  Error error;
  EXPECT_EQ(ByteTranscoder::Create("ebcdic", &error), nullptr);
  EXPECT_NE(error.detail.find("ebcdic"), std::string::npos);

  auto t = Make("cp437");
  std::string out, bad;
  EXPECT_FALSE(t->Encode("\xC3\x98", out, &bad));  // Ø is not in code page 437
  EXPECT_EQ(bad, "'\xC3\x98'");
  EXPECT_FALSE(t->Encode("\xC3", out, &bad));  // cut UTF-8
}

}  // namespace
}  // namespace qadb::host
