// The request side: our packed bytes as protoc reads them.
#include <gtest/gtest.h>

#include "wire/envelope.h"
#include "wire/tests/protoc_tool.h"

namespace risk {
namespace {

using test::runProtoc;

std::string decoded(const std::string& type, const ByteString& bytes) {
  const test::ToolResult result = runProtoc("--decode=" + type, bytes);
  EXPECT_EQ(result.status, 0) << "protoc could not decode " << type;
  return result.output;
}

// The text protoc prints before the payload of a RequestEnvelope.
std::string headOf(const std::string& text) {
  const size_t end = text.find("payload:");
  return end == std::string::npos ? text : text.substr(0, end);
}

RequestHeaderFields fullHeader() {
  RequestHeaderFields fields;
  fields.sdkVersion = "v7_6_3r_6b0034a9";
  fields.hostString = "host text";
  fields.hostNumber = 42;
  fields.appKey = "app-key-1";
  fields.osType = 0;
  fields.apiLevelText = "33";
  fields.previousToken = "previous";
  fields.packageName = "com.example.app";
  fields.clientType = 3;
  return fields;
}

TEST(KeyValueSetTest, EntriesAreTheNonEmptyValuesInKeyOrder) {
  const StringMap data = {{"K2", "two"}, {"K1", "one"}, {"K3", ""}, {"K0000", "{\"a\":1}"},
                          {"K10", "x y"}};
  EXPECT_EQ(decoded("KeyValueSet", packKeyValueSet(data)),
            "entries {\n  key: \"K0000\"\n  value: \"{\\\"a\\\":1}\"\n}\n"
            "entries {\n  key: \"K1\"\n  value: \"one\"\n}\n"
            "entries {\n  key: \"K10\"\n  value: \"x y\"\n}\n"
            "entries {\n  key: \"K2\"\n  value: \"two\"\n}\n");
}

TEST(KeyValueSetTest, OnlyEmptyValuesPackToAnEmptySet) {
  EXPECT_EQ(packKeyValueSet({}), "");
  EXPECT_EQ(packKeyValueSet({{"K1", ""}, {"K2", ""}}), "");
}

TEST(KeyValueSetTest, MatchesProtocEncodingByteForByte) {
  const StringMap data = {{"K1", "\xe4\xb8\xad"}, {"K120-md5", std::string(300, 'z')}};
  const test::ToolResult encoded = runProtoc(
      "--encode=KeyValueSet",
      "entries { key: \"K1\" value: \"\\344\\270\\255\" }\n"
      "entries { key: \"K120-md5\" value: \"" + std::string(300, 'z') + "\" }\n");
  ASSERT_EQ(encoded.status, 0);
  EXPECT_EQ(packKeyValueSet(data), encoded.output);
}

struct HeaderCase {
  const char* name;
  RequestHeaderFields fields;
  const char* expectedHead;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class RequestHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(RequestHeaderTest, ProtocSeesExactlyTheFieldsThatAreSent) {
  const HeaderCase& c = GetParam();
  const ByteString envelope = buildRequestEnvelope({{"K1", "v"}}, c.fields);
  EXPECT_EQ(headOf(decoded("RequestEnvelope", envelope)), c.expectedHead);
}

RequestHeaderFields minimalHeader() {
  RequestHeaderFields fields = fullHeader();
  fields.hostNumber = 0;
  fields.previousToken.clear();
  fields.clientType = 0;
  return fields;
}

RequestHeaderFields emptyTextsHeader() {
  RequestHeaderFields fields;
  fields.clientType = 3;
  return fields;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, RequestHeaderTest,
    ::testing::Values(
        HeaderCase{"full", fullHeader(),
                   "header {\n  sdk_version: \"v7_6_3r_6b0034a9\"\n  host_string: \"host text\"\n"
                   "  host_number: 42\n  app_key: \"app-key-1\"\n  os_type: OS_TYPE_0\n"
                   "  api_level: \"33\"\n  previous_token: \"previous\"\n  header_flag: 1\n"
                   "  package_name: \"com.example.app\"\n  client_type: CLIENT_TYPE_3\n}\n"
                   "type: TYPE_DEVICE_TOKEN\n"},
        // No host number, no previous token, client type 0: fields 3, 7 and 10 are left out
        // while 5 and 8 stay.
        HeaderCase{"minimal", minimalHeader(),
                   "header {\n  sdk_version: \"v7_6_3r_6b0034a9\"\n  host_string: \"host text\"\n"
                   "  app_key: \"app-key-1\"\n  os_type: OS_TYPE_0\n  api_level: \"33\"\n"
                   "  header_flag: 1\n  package_name: \"com.example.app\"\n}\n"
                   "type: TYPE_DEVICE_TOKEN\n"},
        // Empty texts are still sent, as empty strings.
        HeaderCase{"emptyTexts", emptyTextsHeader(),
                   "header {\n  sdk_version: \"\"\n  host_string: \"\"\n  app_key: \"\"\n"
                   "  os_type: OS_TYPE_0\n  api_level: \"\"\n  header_flag: 1\n"
                   "  package_name: \"\"\n  client_type: CLIENT_TYPE_3\n}\n"
                   "type: TYPE_DEVICE_TOKEN\n"}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

TEST(RequestEnvelopeTest, PayloadIsThePackedKeyValueSet) {
  const StringMap data = {{"K451", "1700000000000"}, {"K452", "1700000000123"}, {"K9", ""}};
  const ByteString envelope = buildRequestEnvelope(data, fullHeader());
  // protoc re-encodes its own reading of our bytes to the same bytes: nothing was lost or
  // reordered, the payload included.
  const std::string text = decoded("RequestEnvelope", envelope);
  const test::ToolResult again = runProtoc("--encode=RequestEnvelope", text);
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(again.output, envelope);

  const std::string payload = packKeyValueSet(data);
  const std::string expectedTail = "type: TYPE_DEVICE_TOKEN\npayload: ";
  ASSERT_NE(text.find(expectedTail), std::string::npos);
  // The payload literal, decoded by protoc's own text parser, holds our two entries.
  const std::string literal = text.substr(text.find(expectedTail) + expectedTail.size());
  const test::ToolResult single = runProtoc("--encode=SingleText", "text: " + literal);
  ASSERT_EQ(single.status, 0);
  const std::string embedded = single.output.substr(2);  // tag and one-byte length
  EXPECT_EQ(decoded("KeyValueSet", embedded),
            "entries {\n  key: \"K451\"\n  value: \"1700000000000\"\n}\n"
            "entries {\n  key: \"K452\"\n  value: \"1700000000123\"\n}\n");
}

// The server knows the fields by number only: read without the schema, so that a wrong
// number in the schema cannot hide behind a decoder that shares it.
TEST(RequestEnvelopeTest, FieldNumbersAndEnumValuesReadWithoutTheSchema) {
  RequestHeaderFields fields = fullHeader();
  fields.appKey = "go-app-key";  // "g" is no valid tag, so protoc prints the text as text
  const test::ToolResult raw = test::decodeRaw(buildRequestEnvelope({{"K1", "v"}}, fields));
  ASSERT_EQ(raw.status, 0);
  EXPECT_EQ(raw.output,
            "1 {\n  1: \"v7_6_3r_6b0034a9\"\n  2: \"host text\"\n  3: 42\n  4: \"go-app-key\"\n"
            "  5: 0\n  6: \"33\"\n  7: \"previous\"\n  8: 1\n  9: \"com.example.app\"\n  10: 3\n}\n"
            "2: 1002\n"
            "3 {\n  1 {\n    1: \"K1\"\n    2: \"v\"\n  }\n}\n");
}

TEST(RequestEnvelopeTest, EmptyDataStillMakesAnEnvelope) {
  const std::string text = decoded("RequestEnvelope", buildRequestEnvelope({{"K1", ""}},
                                                                            minimalHeader()));
  EXPECT_NE(text.find("type: TYPE_DEVICE_TOKEN\npayload: \"\"\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace risk
