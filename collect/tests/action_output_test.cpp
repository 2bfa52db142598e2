/*
 * Checks the helpers through which actions fill their output map: putting one value, merging a
 * JSON object and erasing a key. Tables of inputs run against a fresh map per row, and comparing
 * whole maps also catches a key that should not be there.
 */
#include <gtest/gtest.h>

#include "collect/action_output.h"

namespace risk {
namespace {

TEST(PutValue, WritesOnlyRealValues) {
  struct Case {
    const char* key;
    const char* value;
    bool written;
  } cases[] = {
      {"K1", "x", true}, {"K1", "", false}, {"K1", "null", false}, {"", "x", false},
      {"K1", "NULL", true},  // only the exact text "null" counts as absent
      {"K1", " null", true},
  };
  for (const Case& c : cases) {
    StringMap output;
    putValue(output, std::string(c.key), std::string(c.value));
    EXPECT_EQ(output.count(c.key) == 1, c.written) << "'" << c.key << "'='" << c.value << "'";
    // Indexing a map inserts a missing key, so the value is looked at only where a write is
    // expected.
    if (c.written) {
      EXPECT_EQ(output[c.key], c.value);
    }
  }
}

TEST(PutValue, OverwritesAndIgnoresNullPointers) {
  StringMap output{{"K1", "old"}};
  putValue(output, "K1", "new");
  putValue(output, static_cast<const char*>(nullptr), "x");
  putValue(output, "K2", static_cast<const char*>(nullptr));
  putValue(output, "K1", "null");  // an absent value leaves the earlier one
  EXPECT_EQ(output, (StringMap{{"K1", "new"}}));
}

TEST(MergeJsonObject, TakesStringMembersOfAnObjectOnly) {
  struct Case {
    const char* text;
    StringMap expected;
  } cases[] = {
      {R"({"a":"1","n":2})", {{"a", "1"}}},
      {R"({"a":"","b":"null","c":true,"d":null,"e":["x"],"f":{"g":"h"},"i":"ok"})", {{"i", "ok"}}},
      {R"(["a","b"])", {}},
      {"\"text\"", {}},
      {"{\"a\":", {}},
      {"null", {}},
      {"", {}},
      {"not json", {}},
      // Java hands over modified UTF-8: an emoji as two 3-byte surrogates, U+0000 as C0 80.
      {"{\"name\":\"\xed\xa0\xbd\xed\xb8\x80\",\"nul\":\"a\xc0\x80z\"}",
       {{"name", "\xed\xa0\xbd\xed\xb8\x80"}, {"nul", "a\xc0\x80z"}}},
  };
  for (const Case& c : cases) {
    StringMap output;
    // The merge returns nothing to check: malformed text, a non-object or an empty string shows as
    // a map left empty.
    mergeJsonObject(output, c.text);
    EXPECT_EQ(output, c.expected) << c.text;
  }
}

TEST(MergeJsonObject, RefusesDeepNestingWithoutHarm) {
  // The brackets balance, so depth is the sole reason for refusal. Member "a" comes first and
  // would be valid alone, yet must not be left behind: a refused text contributes nothing.
  std::string deep = "{\"a\":\"1\",\"z\":" + std::string(5000, '[') + std::string(5000, ']') + "}";
  StringMap output;
  mergeJsonObject(output, deep);
  EXPECT_TRUE(output.empty());
}

TEST(EraseKey, RemovesPresentKeysOnly) {
  // The second key begins with the first, which shows that erasing matches whole keys and not
  // prefixes.
  StringMap output{{"K3211", "true"}, {"K3211-s", "x"}};
  eraseKey(output, "K3211");
  eraseKey(output, "missing");
  eraseKey(output, "");
  EXPECT_EQ(output, (StringMap{{"K3211-s", "x"}}));
}

}  // namespace
}  // namespace risk
