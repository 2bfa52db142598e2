#include "common/json.h"

#include <gtest/gtest.h>

namespace risk::json {
namespace {

TEST(JsonDump, CompactFormWithSortedKeysAndSpacing) {
  Value v;
  v["ts"] = int64_t{1700000000123};
  v["code"] = 1;
  v["msg"] = "";
  v["list"] = Value::array({1, "a", true, nullptr});
  EXPECT_EQ(dump(v), R"({"code": 1, "list": [1, "a", true, null], "msg": "", "ts": 1700000000123})");
  EXPECT_EQ(dump(Value::array()), "[]");
  EXPECT_EQ(dump(Value::object()), "{}");
}

TEST(JsonDump, EscapesControlCharactersAndLineSeparators) {
  struct Case { std::string in, out; } cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"\xe2\x80\xa8|\xe2\x80\xa9", R"("\u2028|\u2029")"},
      {"caf\xc3\xa9/", "\"caf\xc3\xa9/\""},
  };
  for (const auto& c : cases) EXPECT_EQ(dump(Value(c.in)), c.out) << c.in;
}

TEST(JsonParse, RejectsSyntaxErrorsAndDeepNesting) {
  Value out;
  EXPECT_TRUE(parse(R"({"a": "b", "n": 5})", out));
  EXPECT_EQ(out["a"], "b");
  EXPECT_FALSE(parse("{\"a\":", out));
  EXPECT_TRUE(out.is_null());
  EXPECT_FALSE(parse("", out));

  const std::string ok = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  EXPECT_TRUE(parse(ok, out));
  const std::string deep = std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']');
  EXPECT_FALSE(parse(deep, out));
  // Brackets inside strings do not count as nesting.
  EXPECT_TRUE(parse("[\"" + std::string(200, '[') + "\"]", out));
}

}  // namespace
}  // namespace risk::json
