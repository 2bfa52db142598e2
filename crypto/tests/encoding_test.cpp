#include "crypto/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace risk {
namespace {

using namespace std::string_literals;

TEST(HexTest, EncodesLowerCaseHighNibbleFirst) {
  EXPECT_EQ(hexEncode("\x00\xab"s), "00ab");
  EXPECT_EQ(hexEncode(""), "");
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(char(i));
  const std::string text = hexEncode(all);
  ASSERT_EQ(text.size(), 512u);
  EXPECT_EQ(text.substr(0, 8), "00010203");
  EXPECT_EQ(text.substr(504), "fcfdfeff");
  EXPECT_EQ(hexDecode(text), all);
}

TEST(HexTest, DecodesBothCasesAndRejectsBadText) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"00ab", "\x00\xab"s}, {"00AB", "\x00\xab"s}, {"aBcD", "\xab\xcd"s},
      {"", ""},              {"0g", ""},            {"0", ""},
      {"abc", ""},           {"ab c", ""},          {"0x12", ""},
      {"12\n", ""},          {"1\0"s, ""},          {"ab\xff\xff"s, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(hexDecode(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Base64Test, EncodesWithPaddingAndNoLineBreaks) {
  struct Case {
    std::string data;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd"s, "//79"}, {"\0\0"s, "AAA="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(c.data), c.text);
    EXPECT_EQ(base64Decode(c.text), c.data) << c.text;
  }
  const std::string longText = base64Encode(std::string(10000, 'x'));
  EXPECT_EQ(longText.size(), 4u * ((10000 + 2) / 3));
  EXPECT_EQ(longText.find_first_of("\r\n"), std::string::npos);
}

TEST(Base64Test, DecodesTheDocumentedEdgeCases) {
  struct Case {
    const char* why;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"no padding: the incomplete last group adds nothing", "YWJjZA", "abc"},
      {"fewer than four characters", "YWI", ""},
      {"only padding", "====", ""},
      {"empty", "", ""},
      {"line break inside", "YWJj\nZGVm", ""},
      {"CRLF inside", "YWJj\r\nZGVm", ""},
      {"space inside", "YWJj ZGVm", ""},
      {"URL-safe minus", "YW-j", ""},
      {"URL-safe underscore", "YW_j", ""},
      {"NUL inside", "YW\0j"s, ""},
      {"high byte inside", "YW\xc3j"s, ""},
      {"'=' inside stops decoding; the length still counts the whole text", "YQ==YWJj",
       "a\0\0\0\0\0"s},
      {"'=' in the middle of a group", "YWJjZ=Vm", "abc\0\0\0"s},
      {"junk after the first '=' is not examined", "YQ=\n", "a\0\0"s},
      {"standard two-byte tail", "YWI=", "ab"},
      {"standard one-byte tail", "YQ==", "a"},
      {"surplus trailing '=' shortens the result", "YWJjZA===", "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(base64Decode(c.text), c.expected) << c.why;
}

TEST(Base64Test, RoundTripsEveryLengthUpTo100) {
  std::string data;
  for (int n = 0; n <= 100; ++n) {
    EXPECT_EQ(base64Decode(base64Encode(data)), data) << n;
    data.push_back(char(n * 37 + 11));
  }
}

TEST(UrlEncodeTest, EncodesQueryValues) {
  struct Case {
    std::string data;
    std::string text;
  };
  const Case cases[] = {
      {"a b+c/\xc3\xa9", "a+b%2Bc%2F%C3%A9"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"", ""},
      {"=&?#%", "%3D%26%3F%23%25"},
      {"\0\x7f\x80\xff"s, "%00%7F%80%FF"},
      {"  ", "++"},
      {"*!'()", "%2A%21%27%28%29"},
  };
  for (const auto& c : cases) EXPECT_EQ(urlEncode(c.data), c.text);
}

}  // namespace
}  // namespace risk
