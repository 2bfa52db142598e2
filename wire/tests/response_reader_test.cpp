// The response side: replies encoded by protoc, and hostile bytes.
#include <random>

#include <gtest/gtest.h>

#include "wire/envelope.h"
#include "wire/tests/protoc_tool.h"

namespace risk {
namespace {

using test::runProtoc;
using test::textBytes;

// A protoc failure is recorded with EXPECT because ASSERT cannot be used in a function that
// returns a value; the caller then goes on with whatever output there was.
ByteString encode(const std::string& type, const std::string& text) {
  const test::ToolResult result = runProtoc("--encode=" + type, text);
  EXPECT_EQ(result.status, 0) << "protoc could not encode: " << text;
  return result.output;
}

// Encodes twice over: the reply is packed to bytes, then written as an escaped text literal, so
// that it can stand as the payload in envelope text that protoc encodes again.
std::string tokenReply(const std::string& text) { return textBytes(encode("TokenReply", text)); }

struct ResponseCase {
  // Becomes part of the test's name, so it must be unique among the cases and hold only letters,
  // digits and underscores.
  const char* name;
  std::string envelopeText;  // ResponseEnvelope in protoc's text format
  int32_t code;
  const char* token;
  const char* installationId;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the struct's
// raw contents.
void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.name; }

class ReadTokenResponseTest : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(ReadTokenResponseTest, GivesTokenOrCode) {
  const ResponseCase& c = GetParam();
  const TokenResponse response = readTokenResponse(encode("ResponseEnvelope", c.envelopeText));
  EXPECT_EQ(response.code, c.code);
  EXPECT_EQ(response.token, c.token);
  EXPECT_EQ(response.installationId, c.installationId);
}

// An empty status leaves the line out altogether. That differs from STATUS_OK, which is sent as an
// explicit zero: the first must read as -1005, the second as success.
std::string envelopeText(const std::string& type, const std::string& payload,
                         const std::string& status) {
  std::string text = "type: " + type + "\npayload: " + payload + "\n";
  if (!status.empty()) text += "status: " + status + "\n";
  return text;
}

// The cases pin an order of checks as well as the codes: status 10006 gives -1008 even with a
// wrong type and an empty payload. Other non-zero statuses, a wrong type or an empty payload give
// -1006, while absent fields and an undecodable payload give -1005. In payloadCutShort, field 1
// claims five bytes and only two follow.
std::vector<ResponseCase> responseCases() {
  const std::string good = tokenReply("token: \"tok-1\" installation_id: \"inst-9\"");
  const std::string noId = tokenReply("token: \"tok-2\"");
  const std::string emptyId = tokenReply("token: \"tok-3\" installation_id: \"\"");
  const std::string noToken = tokenReply("installation_id: \"inst-9\"");
  const std::string ok = "TYPE_DEVICE_TOKEN";
  return {
      {"tokenAndId", envelopeText(ok, good, "STATUS_OK"), 0, "tok-1", "inst-9"},
      {"tokenOnly", envelopeText(ok, noId, "STATUS_OK"), 0, "tok-2", ""},
      {"emptyIdLeftAlone", envelopeText(ok, emptyId, "STATUS_OK"), 0, "tok-3", ""},
      {"status10006", envelopeText(ok, good, "STATUS_10006"), -1008, "", ""},
      {"status10006BeforeTypeAndPayload", envelopeText("TYPE_INITIAL", "\"\"", "STATUS_10006"),
       -1008, "", ""},
      {"status10001", envelopeText(ok, good, "STATUS_10001"), -1006, "", ""},
      {"status10005", envelopeText(ok, good, "STATUS_10005"), -1006, "", ""},
      {"initialType", envelopeText("TYPE_INITIAL", good, "STATUS_OK"), -1006, "", ""},
      {"otherType", envelopeText("TYPE_1003", good, "STATUS_OK"), -1006, "", ""},
      {"emptyPayload", envelopeText(ok, "\"\"", "STATUS_OK"), -1006, "", ""},
      {"missingStatus", envelopeText(ok, good, ""), -1005, "", ""},
      {"missingType", "payload: " + good + "\nstatus: STATUS_OK\n", -1005, "", ""},
      {"replyWithoutToken", envelopeText(ok, noToken, "STATUS_OK"), -1005, "", ""},
      {"payloadNotAMessage", envelopeText(ok, "\"\\377\\377\\377\"", "STATUS_OK"), -1005, "", ""},
      {"payloadCutShort", envelopeText(ok, "\"\\n\\005ab\"", "STATUS_OK"), -1005, "", ""},
  };
}

// GoogleTest calls responseCases() while registering the tests, before any test body runs, so
// protoc is already needed at that point.
INSTANTIATE_TEST_SUITE_P(
    Responses, ReadTokenResponseTest, ::testing::ValuesIn(responseCases()),
    [](const ::testing::TestParamInfo<ResponseCase>& info) { return info.param.name; });

ByteString goodResponse() {
  return encode("ResponseEnvelope",
                envelopeText("TYPE_DEVICE_TOKEN", tokenReply("token: \"tok\" installation_id: \"id\""),
                             "STATUS_OK"));
}

// Hand-made encodings by field number, independent of the schema the other cases share with
// the server.
std::string varint(uint64_t value) {
  std::string out;
  // Low seven bits go first, with the top bit set while more follow. For 1002, 0x6a becomes 0xea
  // and the remaining 7 ends the number, giving ea 07; zero still yields one byte.
  for (; value >= 0x80; value >>= 7) out.push_back(static_cast<char>((value & 0x7f) | 0x80));
  out.push_back(static_cast<char>(value));
  return out;
}

// The cast sign-extends, so a negative status such as -10006 takes the full ten bytes, as protobuf
// encodes negative int32 and enum values.
std::string varintField(uint32_t number, int64_t value) {
  return varint(number << 3) + varint(static_cast<uint64_t>(value));
}

std::string bytesField(uint32_t number, const std::string& bytes) {
  // Wire type 2 sits in the low three bits of the tag: field 1 gives 0x0a, so "tok-raw" becomes 0a
  // 07 and its seven bytes.
  return varint(number << 3 | 2) + varint(bytes.size()) + bytes;
}

TEST(ReadTokenResponseRawTest, FieldNumbersAndStatusValuesReadWithoutTheSchema) {
  const std::string reply = bytesField(1, "tok-raw") + bytesField(2, "inst-raw");
  const struct {
    const char* name;
    std::string bytes;
    int32_t code;
    const char* token;
  } cases[] = {
      {"ok", varintField(1, 1002) + bytesField(2, reply) + varintField(3, 0), 0, "tok-raw"},
      {"fieldsInAnyOrder", varintField(3, 0) + bytesField(2, reply) + varintField(1, 1002), 0,
       "tok-raw"},
      {"status10006", varintField(1, 1002) + bytesField(2, reply) + varintField(3, -10006),
       -1008, ""},
      {"status10001", varintField(1, 1002) + bytesField(2, reply) + varintField(3, -10001),
       -1006, ""},
      {"type1001", varintField(1, 1001) + bytesField(2, reply) + varintField(3, 0), -1006, ""},
      {"statusInField4", varintField(1, 1002) + bytesField(2, reply) + varintField(4, 0), -1005,
       ""},
      {"tokenInField2Only", varintField(1, 1002) + bytesField(2, bytesField(2, "x")) +
                                varintField(3, 0),
       -1005, ""},
  };
  for (const auto& c : cases) {
    const TokenResponse response = readTokenResponse(c.bytes);
    EXPECT_EQ(response.code, c.code) << c.name;
    EXPECT_EQ(response.token, c.token) << c.name;
    // Each successful case carries the same reply, so one expected id serves them; on a failure
    // the id must stay empty even though the payload held one.
    EXPECT_EQ(response.installationId, c.code == 0 ? "inst-raw" : "") << c.name;
  }
}

TEST(ReadTokenResponseBadInputTest, EveryTruncationIsNotAMessage) {
  const ByteString full = goodResponse();
  // Without this check the loop would prove nothing, since a response that is already bad would
  // fail at each length too.
  ASSERT_EQ(readTokenResponse(full).code, 0);
  // The status is the last field, so every proper prefix lacks it or ends inside a field.
  for (size_t length = 0; length < full.size(); ++length) {
    EXPECT_EQ(readTokenResponse(full.substr(0, length)).code, -1005) << "length " << length;
  }
}

TEST(ReadTokenResponseBadInputTest, HostileEncodingsAreNotAMessage) {
  // Several cases join the bad bytes to this complete response, so that the bad field alone can be
  // what turns code 0 into -1005. The appended tags all use field 4 where they are whole: 0x23 and
  // 0x24 are group start and end, 0x26 is wire type 6, and 0x21 announces eight bytes but gets
  // two.
  const ByteString full = goodResponse();
  const struct {
    const char* name;
    ByteString bytes;
  } cases[] = {
      {"payloadClaims4GiB", ByteString("\x08\xea\x07\x12\xff\xff\xff\xff\x0f", 9) + "xx"},
      {"payloadClaimsHuge64Bit",
       ByteString("\x08\xea\x07\x12\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 14)},
      {"varintOfElevenBytes", ByteString("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12)},
      {"tagWiderThan32Bits", ByteString("\x80\x80\x80\x80\x7f", 5) + full},
      {"tagOfSixBytes", ByteString("\x80\x80\x80\x80\x80\x01", 6) + full},
      {"fieldNumberZero", ByteString("\x00\x01", 2) + full},
      {"groupField", full + ByteString("\x23\x24", 2)},
      {"reservedWireType", full + ByteString("\x26\x00", 2)},
      {"fixed64CutShort", full + ByteString("\x21\x01\x02", 3)},
      {"trailingGarbage", full + ByteString("\xff", 1)},
  };
  for (const auto& c : cases) {
    const TokenResponse response = readTokenResponse(c.bytes);
    EXPECT_EQ(response.code, -1005) << c.name;
    EXPECT_TRUE(response.token.empty()) << c.name;
  }
}

TEST(ReadTokenResponseBadInputTest, UnknownFieldsAndUnknownStatusValues) {
  // The bytes appended below are a2 06, which is tag 802, or field 100 with wire type 2, then
  // length 3 and "xyz".
  const ByteString full = goodResponse();
  // An unknown field the server may add later is skipped.
  const ByteString withUnknown = full + ByteString("\xa2\x06\x03xyz", 6);
  EXPECT_EQ(readTokenResponse(withUnknown).code, 0);
  // A status outside the enumeration is still not 0. Status 5, then -1 as a full varint.
  const std::string payload = encode("TokenReply", "token: \"tok\"");
  // Type 1002 and the payload tag, then the length as a single byte. That holds only for payloads
  // under 128 bytes; this one has five: 0a 03 and "tok".
  const ByteString head = ByteString("\x08\xea\x07\x12", 4) + static_cast<char>(payload.size()) +
                          payload;
  EXPECT_EQ(readTokenResponse(head + ByteString("\x18\x05", 2)).code, -1006);
  EXPECT_EQ(readTokenResponse(
                head + ByteString("\x18\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11)).code,
            -1006);
  // A negative type lies outside the C enumeration's range; it is read as a plain int32.
  const ByteString negativeType =
      ByteString("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01\x12", 12) +
      static_cast<char>(payload.size()) + payload + ByteString("\x18\x00", 2);
  // Status is 0 and the payload is good here, so the code can only come from the type.
  EXPECT_EQ(readTokenResponse(negativeType).code, -1006);
}

TEST(ReadTokenResponseBadInputTest, LargeTokenIsReadWhole) {
  // A length of 2^20 needs a three-byte varint, unlike the short replies elsewhere. The token's
  // bytes also become four characters each in the envelope text, about 4 MiB, which reaches protoc
  // through a file and not the command line.
  const std::string token(1 << 20, 't');
  const ByteString response = encode(
      "ResponseEnvelope",
      envelopeText("TYPE_DEVICE_TOKEN", tokenReply("token: \"" + token + "\""), "STATUS_OK"));
  const TokenResponse read = readTokenResponse(response);
  EXPECT_EQ(read.code, 0);
  EXPECT_EQ(read.token, token);
}

TEST(ReadTokenResponseBadInputTest, RandomBytesNeverSucceedByAccident) {
  // The fixed seed gives the same byte strings on each run, so a failing round can be repeated.
  // Lengths range from 0 to 63 bytes, the empty input included.
  std::mt19937 random(20261222);
  for (int round = 0; round < 2000; ++round) {
    ByteString bytes(random() % 64, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    const TokenResponse read = readTokenResponse(bytes);
    // Random bytes almost never hold type 1002, status 0 and a token reply.
    EXPECT_NE(read.code, 0) << "round " << round;
    // A refusal must also be one of the codes the reader gives for bad content, so a stray value
    // fails the test as well.
    EXPECT_TRUE(read.code == -1005 || read.code == -1006 || read.code == -1008);
  }
}

}  // namespace
}  // namespace risk
