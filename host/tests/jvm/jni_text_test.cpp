#include "host/jni_text.h"

#include <string>

#include "host/tests/jvm/test_jvm.h"

namespace risk {
namespace {

class JniTextTest : public test::JvmTest {
 protected:
  std::u16string javaChars(jstring string) {
    const jsize length = env_->GetStringLength(string);
    std::u16string units(static_cast<size_t>(length), u'\0');
    env_->GetStringRegion(string, 0, length, reinterpret_cast<jchar*>(units.data()));
    return units;
  }
};

TEST_F(JniTextTest, AnyBytesBecomeAJavaStringWithoutUpsettingCheckedJni) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string expected;
    std::string back;  // modified UTF-8 read back from Java
  } cases[] = {
      {"empty", "", u"", ""},
      {"ASCII", "token 42", u"token 42", "token 42"},
      {"two and three bytes", "\xC3\xA9\xE4\xB8\xAD", u"\u00E9\u4E2D", "\xC3\xA9\xE4\xB8\xAD"},
      {"four-byte UTF-8 becomes a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00",
       "\xED\xA0\xBD\xED\xB8\x80"},
      {"surrogates in modified form pass unchanged", "\xED\xA0\xBD\xED\xB8\x80", u"\xD83D\xDE00",
       "\xED\xA0\xBD\xED\xB8\x80"},
      {"modified NUL", std::string("a\xC0\x80" "b"), std::u16string(u"a\0b", 3), std::string("a\xC0\x80" "b")},
      {"stray byte", "a\xFF" "b", u"a\uFFFD" "b", "a\xEF\xBF\xBD" "b"},
      {"lone continuation byte", "\x80x", u"\uFFFDx", "\xEF\xBF\xBDx"},
      {"cut sequence", "\xE4\xB8", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"pair then stray byte", "\xF0\x9F\x98\x80\xFE", u"\xD83D\xDE00\uFFFD",
       "\xED\xA0\xBD\xED\xB8\x80\xEF\xBF\xBD"},
      {"cut at the first NUL", std::string("ab\0cd", 5), u"ab", "ab"},
  };
  for (const Case& c : cases) {
    jstring string = newJavaString(env_, c.bytes);
    ASSERT_NE(string, nullptr) << c.what;
    EXPECT_EQ(javaChars(string), c.expected) << c.what;
    EXPECT_EQ(javaStringText(env_, string), c.back) << c.what;
    env_->DeleteLocalRef(string);
  }
  EXPECT_EQ(javaStringText(env_, nullptr), "");
}

std::string repeated(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::u16string repeated(const std::u16string& piece, size_t times) {
  std::u16string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Short strings are read on the stack and long ones on the heap: texts on both sides of the
// boundary, with one, two and three bytes per unit, come out whole.
TEST_F(JniTextTest, JavaStringsOfEveryLengthBecomeTheirWholeModifiedUtf8) {
  struct Case {
    const char* what;
    std::u16string units;
    std::string expected;
  } cases[] = {
      {"one unit", u"k", "k"},
      {"127 ASCII units", repeated(u"a", 127), repeated("a", 127)},
      {"128 ASCII units", repeated(u"a", 128), repeated("a", 128)},
      {"129 ASCII units", repeated(u"a", 129), repeated("a", 129)},
      {"128 three-byte units", repeated(u"\u4E2D", 128), repeated("\xE4\xB8\xAD", 128)},
      {"129 three-byte units", repeated(u"\u4E2D", 129), repeated("\xE4\xB8\xAD", 129)},
      {"64 surrogate pairs", repeated(u"\xD83D\xDE00", 64), repeated("\xED\xA0\xBD\xED\xB8\x80", 64)},
      {"NUL units", repeated(std::u16string(u"\0x", 2), 100), repeated(std::string("\xC0\x80x"), 100)},
      {"70000 two-byte units", repeated(u"\u00E9", 70000), repeated("\xC3\xA9", 70000)},
  };
  for (const Case& c : cases) {
    jstring string = env_->NewString(reinterpret_cast<const jchar*>(c.units.data()),
                                     static_cast<jsize>(c.units.size()));
    ASSERT_NE(string, nullptr) << c.what;
    EXPECT_EQ(javaStringText(env_, string), c.expected) << c.what;
    env_->DeleteLocalRef(string);
  }
}

TEST_F(JniTextTest, BytesPassBothWaysUnchanged) {
  const ByteString samples[] = {ByteString(), ByteString("\0\x01\xFF\x80 z", 6), ByteString(70000, '\xAB')};
  for (const ByteString& bytes : samples) {
    jbyteArray array = newJavaBytes(env_, bytes);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(env_->GetArrayLength(array), static_cast<jsize>(bytes.size()));
    EXPECT_EQ(javaBytes(env_, array), bytes);
    env_->DeleteLocalRef(array);
  }
  EXPECT_EQ(javaBytes(env_, nullptr), ByteString());
}

}  // namespace
}  // namespace risk
