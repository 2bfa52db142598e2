#include "host/string_map_jni.h"

#include <optional>
#include <string>
#include <vector>

#include "host/tests/jvm/test_jvm.h"

namespace risk {
namespace {

using Elements = std::vector<std::optional<std::string>>;

class ToStringMapTest : public test::JvmTest {
 protected:
  // A Java String[] of the elements; nullopt stands for a null element.
  jobjectArray javaArray(const Elements& elements) {
    jclass stringClass = env_->FindClass("java/lang/String");
    auto array = static_cast<jobjectArray>(
        env_->NewObjectArray(static_cast<jsize>(elements.size()), stringClass, nullptr));
    env_->DeleteLocalRef(stringClass);
    for (size_t i = 0; i < elements.size(); ++i) {
      if (!elements[i]) continue;
      jstring text = env_->NewStringUTF(elements[i]->c_str());
      env_->SetObjectArrayElement(array, static_cast<jsize>(i), text);
      EXPECT_FALSE(env_->ExceptionCheck());
      env_->DeleteLocalRef(text);
    }
    return array;
  }
};

TEST_F(ToStringMapTest, TakesPairsSkipsNullsAndKeepsTheFirstOfAKey) {
  const auto none = std::nullopt;
  struct Case {
    const char* what;
    Elements elements;
    StringMap expected;
  } cases[] = {
      {"empty array", {}, {}},
      {"length one", {"a"}, {}},
      {"odd length drops the last", {"a", "1", "b"}, {{"a", "1"}}},
      {"duplicate key keeps the first", {"a", "1", "a", "2"}, {{"a", "1"}}},
      {"null value skipped, later pair of the key wins", {"a", none, "a", "2"}, {{"a", "2"}}},
      {"null value of a lone key", {"a", none, "b", "2"}, {{"b", "2"}}},
      {"null key skipped", {none, "1", "b", "2"}, {{"b", "2"}}},
      {"both null", {none, none}, {}},
      {"empty key and value", {"", ""}, {{"", ""}}},
      {"byte order of keys", {"b", "1", "B", "2", "a", "3"}, {{"B", "2"}, {"a", "3"}, {"b", "1"}}},
      {"non-ASCII text stays modified UTF-8", {"k", "\xC3\xA9\xE4\xB8\xAD"}, {{"k", "\xC3\xA9\xE4\xB8\xAD"}}},
  };
  for (const Case& c : cases) {
    jobjectArray array = javaArray(c.elements);
    EXPECT_EQ(toStringMap(env_, array), c.expected) << c.what;
    env_->DeleteLocalRef(array);
  }
  EXPECT_TRUE(toStringMap(env_, nullptr).empty());
}

TEST_F(ToStringMapTest, LongArraysFitTheLocalReferenceTable) {
  Elements elements;
  const int pairs = 20000;
  for (int i = 0; i < pairs; ++i) {
    elements.push_back("key" + std::to_string(i));
    elements.push_back("value" + std::to_string(i));
  }
  jobjectArray array = javaArray(elements);
  env_->PushLocalFrame(16);
  StringMap map = toStringMap(env_, array);
  env_->PopLocalFrame(nullptr);
  env_->DeleteLocalRef(array);
  EXPECT_EQ(map.size(), static_cast<size_t>(pairs));
  EXPECT_EQ(map["key19999"], "value19999");
}

}  // namespace
}  // namespace risk
