#include "common/json.h"

#include <gtest/gtest.h>

#include <optional>

namespace risk::json {
namespace {

TEST(JsonParser, StringsKeepTheirBytes) {
  struct Case {
    const char* label;
    std::string text;
    std::string value;  // of member "v"
  };
  const Case cases[] = {
      {"modified UTF-8 surrogate pair", "{\"v\": \"\xed\xa0\xbd\xed\xb8\x80\"}", "\xed\xa0\xbd\xed\xb8\x80"},
      {"modified UTF-8 NUL", "{\"v\": \"a\xc0\x80z\"}", "a\xc0\x80z"},
      {"bytes that are no UTF-8", "{\"v\": \"\xff\xfe\x80\"}", "\xff\xfe\x80"},
      {"standard UTF-8", "{\"v\": \"\xe4\xb8\xad\xf0\x9f\x98\x80\"}", "\xe4\xb8\xad\xf0\x9f\x98\x80"},
      {"escaped pair", R"({"v": "\ud83d\ude00"})", "\xf0\x9f\x98\x80"},
      {"escaped lone surrogates", R"({"v": "\ud83dx\ude00"})", "\xed\xa0\xbdx\xed\xb8\x80"},
      {"high surrogate then other escape", R"({"v": "\ud83d\u0041"})", "\xed\xa0\xbd" "A"},
      {"escaped NUL and controls", R"({"v": "\u0000\b\f\n\r\t\"\\\/"})", std::string("\0\b\f\n\r\t\"\\/", 9)},
      {"escapes in upper case", R"({"v": "\u00E9\u2028"})", "\xc3\xa9\xe2\x80\xa8"},
      {"last duplicate wins", R"({"v": "first", "v": "second"})", "second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Value document;
    ASSERT_TRUE(parse(c.text, document));
    EXPECT_EQ(document.at("v"), c.value);
    // What the writer makes of it reads back the same.
    Value again;
    ASSERT_TRUE(parse(dump(document), again));
    EXPECT_EQ(again, document);
  }
}

TEST(JsonParser, OtherValuesAsStandardJson) {
  const std::string text =
      " {\"p\": {\"n\": \"v\"}, \"q\": [1, -2.5e3, 9223372036854775807, 18446744073709551615, true,"
      " false, null, {}, []], \"r\": {\"s\": {\"t\": 0.1}}}\r\n";
  Value ours;
  Value reference;
  ASSERT_TRUE(parse(text, ours));
  reference = Value::parse(text);  // nlohmann's own strict parser
  EXPECT_EQ(ours, reference);
  EXPECT_EQ(ours.at("q").at(2).get<int64_t>(), INT64_MAX);
}

// Numbers are read as nlohmann's strict parser reads them: the same value and the same type.
TEST(JsonParser, NumbersAsTheJsonLibraryReadsThem) {
  const char* numbers[] = {
      "0", "-0", "7", "-7", "0.0", "-0.0", "1e5", "1E+2", "2e-3", "-2.5E-3", "0.1", "123.456e7",
      "9223372036854775807", "-9223372036854775808", "-9223372036854775809",
      "18446744073709551615", "18446744073709551616", "1e308", "1e-400", "4.9e-324",
      "1.7976931348623157e308", "12345678901234567890123",
  };
  for (const char* number : numbers) {
    SCOPED_TRACE(number);
    const std::string text = std::string("[") + number + "]";
    Value ours;
    ASSERT_TRUE(parse(text, ours));
    const Value reference = Value::parse(text);
    EXPECT_EQ(ours.at(0).type(), reference.at(0).type());
    EXPECT_EQ(ours, reference);
  }
  // Out of a double's range: refused, as the library refuses it.
  for (const char* number : {"1e400", "-1e400", "2e308"}) {
    Value document;
    EXPECT_FALSE(parse(std::string("[") + number + "]", document)) << number;
    EXPECT_TRUE(Value::parse(std::string("[") + number + "]", nullptr, false).is_discarded());
  }
}

TEST(JsonParser, RefusesWhatJsonRefuses) {
  const std::string deep = std::string(65, '[') + std::string(65, ']');
  const std::string deepest = "{\"a\": " + std::string(63, '[') + std::string(63, ']') + "}";
  const char* invalid[] = {
      "", "   ", "{", "{\"a\": }", "{\"a\" \"b\"}", "{\"a\": \"b\",}", "[1, ]", "{a: \"b\"}",
      "{\"a\": \"b\"} x", "{\"a\": \"tab\there\"}", "{\"a\": \"\\x\"}", "{\"a\": \"\\u12\"}",
      "{\"a\": \"\\u12g4\"}", "{\"a\": \"open}", "{\"a\": tru}", "{\"a\": 01}", "{\"a\": +1}",
      "{\"a\": 1.}", "{\"a\": -}", "{\"a\": .5}", "{\"a\": 1e}", "{\"a\": 1e+}",
      "{\"a\": 1.5.2}", "{\"a\": 1-2}", "{\"a\": --1}", "{\"a\": -01}", "{\"a\": 0x10}",
      "/* c */ {}", "{} // c",
  };
  for (const char* text : invalid) {
    Value document = 1;
    EXPECT_FALSE(parse(text, document)) << text;
    EXPECT_TRUE(document.is_null()) << text;
  }
  Value document;
  EXPECT_FALSE(parse(deep, document));
  EXPECT_TRUE(parse(deepest, document));
}

}  // namespace
}  // namespace risk::json
