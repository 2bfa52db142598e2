/*
 * The functions that read settings are checked with tables of input and expected result, each row
 * run under a trace that names it. Absent keys, empty values and unusable values appear as
 * separate cases, since settings differ in how they treat them. The last test covers the options
 * stored in a RiskApp and the per-call overlay.
 */
#include "core/options.h"

#include <gtest/gtest.h>

#include <climits>

#include "core/risk_app.h"

namespace risk {
namespace {

StringMap with(const std::string& key, const std::string& value) { return StringMap{{key, value}}; }

TEST(BooleanSetting, FollowsTheTrimmedLowerCaseRule) {
  struct Case {
    const char* value;
    bool withClear;     // "PRIVATE_CLEAR_TOKEN"
    bool withoutClear;  // any other boolean setting
  };
  // "clear" separates the two columns: it turns on PRIVATE_CLEAR_TOKEN but counts as false for
  // KEY_FLAG. White space is trimmed at the ends and not inside, so "t rue" fails.
  const Case cases[] = {
      {"true", true, true},        {" TRUE ", true, true},     {"\t\n\v\f\rTrUe\r\n", true, true},
      {"clear", true, false},      {"Clear", true, false},     {"  CLEAR\t", true, false},
      {"yes", false, false},       {"1", false, false},        {"", false, false},
      {"t rue", false, false},     {"truee", false, false},    {"false", false, false},
      {"\xc2\xa0true", false, false},  // a no-break space is not trimmed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("value '") + c.value + "'");
    EXPECT_EQ(clearTokenRequested(with("PRIVATE_CLEAR_TOKEN", c.value)), c.withClear);
    EXPECT_EQ(readBooleanSetting(with("KEY_FLAG", c.value), "KEY_FLAG", false), c.withoutClear);
  }
  EXPECT_FALSE(clearTokenRequested(StringMap{}));
  EXPECT_FALSE(clearTokenRequested(with("PRIVATE_CLEAR_TOKENS", "true")));
}

TEST(BooleanSetting, EmbeddedNulIsPartOfTheValue) {
  // The length 5 keeps the NUL in the string; without it, construction would stop at "true" and
  // the setting would be on.
  EXPECT_FALSE(clearTokenRequested(with("PRIVATE_CLEAR_TOKEN", std::string("true\0", 5))));
}

TEST(NumberText, ReadsLikeAtoiAndSaturates) {
  struct Case {
    const char* text;
    int expected;
  };
  // Parsing skips leading white space, takes one sign and stops at the first non-digit, so "0x10"
  // gives 0 and "- 4" has no digit after its sign. 2147483648, one past INT_MAX, saturates instead
  // of wrapping.
  const Case cases[] = {
      {"42", 42},   {"  17", 17},      {"+8", 8},   {"-3", -3},     {"12abc", 12},
      {"abc", 0},   {"", 0},           {"0x10", 0}, {"\t\n 9", 9},  {"- 4", 0},
      {"2147483647", INT_MAX},         {"2147483648", INT_MAX},     {"99999999999999999999", INT_MAX},
      {"-2147483648", INT_MIN},        {"-99999999999999999999", INT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readNumberText(c.text), c.expected);
  }
}

TEST(TokenWait, DefaultsAndClamps) {
  struct Case {
    const char* value;  // null: absent
    int expected;
  };
  // Results below 1 fall back to 5000 and those above 30000 are cut to 30000. "9999999999" does
  // not fit an int and is still cut, not wrapped; "7000ms" keeps its leading number.
  const Case cases[] = {
      {nullptr, 5000}, {"", 5000},        {"1", 1},          {"0", 5000},         {"-20", 5000},
      {"250", 250},    {"30000", 30000},  {"30001", 30000},  {"9999999999", 30000}, {"x", 5000},
      {"7000ms", 7000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(absent)");
    StringMap parameters;
    if (c.value != nullptr) parameters["KEY_DELAY_MS_TIME"] = c.value;
    EXPECT_EQ(tokenWaitMs(parameters), c.expected);
  }
}

TEST(TokenUrl, AppendsThePathToABareHostOnly) {
  const std::string base = "https://base.example";
  struct Case {
    const char* value;  // null: absent
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, "https://base.example/udid/m1"},
      {"", "https://base.example/udid/m1"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/udid/m1"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
      {"http://host/custom/path", "http://host/custom/path"},
      {"host-without-scheme", "host-without-scheme"},
      {"a/b/c", "a/b/c/udid/m1"},  // two slashes, whatever they mean
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(absent)");
    StringMap parameters;
    if (c.value != nullptr) parameters["KEY_URL"] = c.value;
    EXPECT_EQ(tokenUrl(parameters, base), c.expected);
  }
}

TEST(TextSettings, DefaultsAndEmptyValues) {
  EXPECT_EQ(collectTimeoutMs(StringMap{}), 500);
  // An empty timeout is present and reads as 0, not as the 500 default, whereas an empty algorithm
  // name falls back to "legacy".
  EXPECT_EQ(collectTimeoutMs(with("PRIVATE_COLLECT_TIMEOUT", "")), 0);
  EXPECT_EQ(collectTimeoutMs(with("PRIVATE_COLLECT_TIMEOUT", "1200")), 1200);

  EXPECT_EQ(managerAlgorithm(StringMap{}), "legacy");
  EXPECT_EQ(managerAlgorithm(with("KEY_MANAGER_ALGORITHM", "")), "legacy");
  EXPECT_EQ(managerAlgorithm(with("KEY_MANAGER_ALGORITHM", "gm")), "gm");
  EXPECT_EQ(managerAlgorithm(with("KEY_MANAGER_ALGORITHM", " gm ")), " gm ");  // unchanged

  EXPECT_EQ(blackListText(StringMap{}), "");
  EXPECT_EQ(blackListText(with("PRIVATE_BLACK", "c2tpcA==")), "c2tpcA==");

  EXPECT_EQ(readSetting(with("KEY_X", ""), "KEY_X", "fallback", false), "");
  // The last argument decides whether an empty value counts as absent.
  EXPECT_EQ(readSetting(with("KEY_X", ""), "KEY_X", "fallback", true), "fallback");
}

TEST(SettingKey, OnlyTheTwoPrefixesCount) {
  struct Case {
    const char* key;
    bool setting;
  };
  // The prefix alone is enough, but it must start at the first character and match in case.
  const Case cases[] = {
      {"KEY_URL", true},  {"PRIVATE_BLACK", true}, {"KEY_", true},       {"PRIVATE_", true},
      {"channel", false}, {"key_url", false},      {"KEY", false},       {"PRIVATE", false},
      {"", false},        {" KEY_URL", false},     {"XKEY_URL", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(isSettingKey(c.key), c.setting);
  }
}

TEST(AppOptions, AreReplacedWholeAndOverlaidByPairs) {
  // A null SDK will do because the option methods do not use it.
  RiskApp app("k", nullptr);
  app.setOptions({{"KEY_URL", "http://a"}, {"channel", "one"}});
  app.setOptions({{"channel", "two"}, {"PRIVATE_BLACK", "x"}});
  // KEY_URL came from the first call and is gone, since a new set is not merged into the old one.
  EXPECT_EQ(app.options(), (StringMap{{"channel", "two"}, {"PRIVATE_BLACK", "x"}}));

  const StringMap parameters = app.callParameters({{"channel", "call"}, {"KEY_DELAY_MS_TIME", "10"}});
  EXPECT_EQ(parameters, (StringMap{{"KEY_DELAY_MS_TIME", "10"}, {"PRIVATE_BLACK", "x"}, {"channel", "call"}}));
  EXPECT_EQ(app.options().at("channel"), "two") << "a call's pairs must not change the options";

  app.setOptions({});
  EXPECT_TRUE(app.options().empty());
}

}  // namespace
}  // namespace risk
