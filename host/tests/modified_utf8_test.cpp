#include <gtest/gtest.h>

#include <string>

#include "host/jni_text.h"

namespace risk {
namespace {

// What NewStringUTF accepts, also where a word-at-a-time ASCII scan hands over to the byte scan.
TEST(ModifiedUtf8, AcceptsOnlyWhatNewStringUtfTakes) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string bytes;
    bool accepted;
  } cases[] = {
      {"empty", "", true},
      {"ASCII shorter than a word", "abc", true},
      {"ASCII of whole words", "0123456789abcdef", true},
      {"ASCII of words and a tail", "0123456789abcdefXYZ", true},
      {"NUL in the first word", "abc\0defgh"s, false},
      {"NUL in the second word", "abcdefgh12\0" "45678"s, false},
      {"NUL in the tail", "abcdefgh\0"s, false},
      {"stray byte in the first word", "abc\xFF" "defgh", false},
      {"stray byte after a word", "abcdefgh\xFF", false},
      {"two-byte sequence across words", "abcdefg\xC3\xA9", true},
      {"three-byte sequence after two words", "0123456789abcdef\xE4\xB8\xAD", true},
      {"modified NUL after a word", "abcdefgh\xC0\x80", true},
      {"sequence cut at the end", "abcdefgh\xE4\xB8", false},
      {"four-byte UTF-8", "abcdefgh\xF0\x9F\x98\x80", false},
      {"lone continuation in the last byte of a word", "abcdefg\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isModifiedUtf8(c.bytes), c.accepted) << c.what;
}

}  // namespace
}  // namespace risk
