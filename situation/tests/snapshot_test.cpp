// The sealed situation snapshot: its members in both token states, opened with OpenSSL's AES
// and MD5 rather than the library's own.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "core/token_flow.h"
#include "situation/report_bookkeeping.h"
#include "situation/snapshot.h"
#include "situation/tests/situation_fakes.h"

namespace risk {
namespace {

using namespace risk::situationtest;

std::string md5HexOf(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

std::string base64Decoded(const std::string& text) {
  std::string bytes(text.size(), '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (length < 0) return "";
  size_t padding = 0;
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++padding;
  bytes.resize(static_cast<size_t>(length) - padding);
  return bytes;
}

// The plaintext of a sealed snapshot, or "" when it does not open.
std::string openSnapshot(const std::string& sealed, const std::string& appKey, const std::string& text) {
  const std::string key = md5HexOf(appKey + text + appKey);
  const std::string cipher = base64Decoded(sealed);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  std::string plain(cipher.size() + 16, '\0');
  int written = 0;
  int last = 0;
  const bool opened =
      EVP_DecryptInit_ex(context, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         nullptr) == 1 &&
      EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &written,
                        reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size())) == 1 &&
      EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(plain.data()) + written, &last) == 1;
  EVP_CIPHER_CTX_free(context);
  if (!opened) return "";
  plain.resize(static_cast<size_t>(written + last));
  return plain;
}

class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(device.ready()); }

  json::Value opened(const StringMap& pairs, const std::string& text = "host text") {
    const std::string sealed = sealSnapshot(app, pairs, text);
    EXPECT_EQ(sealed.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(sealed.size() % 4, 0u);
    const std::string plain = openSnapshot(sealed, app.appKey(), text);
    EXPECT_FALSE(plain.empty()) << sealed;
    return parsed(plain);
  }

  DeviceFixture device;
  LogRecorder logs;
  OrderedHost host;
  SituationSdk sdk;
  SituationApp app{"snapshot-app", &sdk};
};

TEST_F(SnapshotTest, MembersWithAUsableToken) {
  app.storeToken("server-token");
  app.setOptions({{"channel", "store"}, {"KEY_URL", "http://127.0.0.1:9"}, {"PRIVATE_BLACK", ""}});
  app.setAppValue("Scene", "checkout");
  app.setAppValue(kSituationUpTimeName, "1700000000000");
  device.setProperties("ro.product.model=Pixel 7\nro.product.brand=google\nro.debuggable=0\n");
  device.setSocketPath("@minicap");
  host.answer(HostText::BuildFingerprint, "brand/product:13");
  host.answer(HostText::ProxyVerdict, "null");
  host.answer(HostText::CloudPhone, "0");
  host.answer(HostText::VirtualApp, "0");
  host.answer(HostText::RiskApps, R"({"fromObject": "not in snapshots"})");
  sdk.events()->addEvent(EVENT_HOST, 3, "host says");
  sdk.events()->addEvent(EVENT_HOST, 1, "call");
  sdk.events()->addEvent(EVENT_ROOT, 1, "su");

  const int64_t before = wallClockMs();
  json::Value members = opened({{"channel", "pairs"}, {"order", "42"}, {"KEY_SITUATION_URL", "x"}});
  const int64_t after = wallClockMs();

  const int64_t timestamp = std::stoll(members["timestamp"].get<std::string>());
  EXPECT_GE(timestamp, before);
  EXPECT_LE(timestamp, after);
  members.erase("timestamp");
  json::Value history = parsed(members["K350"].get<std::string>());
  EXPECT_EQ(history.size(), 3u);
  members.erase("K350");
  EXPECT_EQ(members, json::Value({{"devTag", "server-token"},
                                  {"K3000", "checkout"},
                                  {"user_channel", "pairs"},
                                  {"user_order", "42"},
                                  {"K3002", "1700000000000"},
                                  {"os_type", "0"},
                                  {"K13", "brand/product:13"},
                                  {"K18", "Pixel 7"},
                                  {"K19", "google"},
                                  {"K137", "0"},
                                  {"K8", "v7_6_3r_6b0034a9"},
                                  {"K321", "true"},
                                  {"K3211", "true"},
                                  {"K3211-s", "host says"},
                                  {"K322", "true"},
                                  {"K325", "0"},
                                  {"K136", "11"},
                                  {"K340", "1"}}));
  EXPECT_EQ(sdk.postCount(), 0u);
}

TEST_F(SnapshotTest, WithoutAUsableTokenTheDevTagIsALocalToken) {
  app.storeToken("expired-token", kTokenLifetimeMs + 1000);
  json::Value members = opened({});
  const std::string devTag = members.value("devTag", "");
  EXPECT_NE(devTag.find("!snapshot-app!"), std::string::npos) << devTag;
  EXPECT_EQ(members["K3000"], "default");
  EXPECT_EQ(members["K3002"], "") << "set even before the first report";
  EXPECT_FALSE(members.contains("K340"));
  EXPECT_FALSE(members.contains("K350"));
  EXPECT_FALSE(members.contains("K3211"));
  EXPECT_EQ(sdk.postCount(), 0u) << "a snapshot never goes to the server";
  EXPECT_EQ(sdk.collectCalls.load(), 1) << "the first token call of the process collects the payload";
}

TEST_F(SnapshotTest, KeyDependsOnTheTextAndTheAppKey) {
  app.storeToken("server-token");
  const std::string sealed = sealSnapshot(app, {}, "text-a");
  const std::string plain = openSnapshot(sealed, app.appKey(), "text-a");
  EXPECT_FALSE(plain.empty());
  // A wrong key gives no plain text, or (when its last block happens to end in a valid padding,
  // about one time in 256) another one.
  EXPECT_NE(openSnapshot(sealed, app.appKey(), "text-b"), plain);
  EXPECT_NE(openSnapshot(sealed, "other-app", "text-a"), plain);
  EXPECT_FALSE(openSnapshot(sealSnapshot(app, {}, ""), app.appKey(), "").empty()) << "an empty text is a text";
}

// The base context fills nothing: "{}" is still sealed.
TEST_F(SnapshotTest, BaseContextSealsAnEmptyObject) {
  tokentest::FakeApp plain("plain-app", &sdk);
  const std::string sealed = sealSnapshot(plain, {{"channel", "x"}}, "t");
  EXPECT_EQ(openSnapshot(sealed, "plain-app", "t"), "{}");
}

// The plaintext is written straight from the members; it must be the bytes the compact writer
// gives for the same members as a JSON object, which is what the seal covered before and what
// the server opens.
TEST(SnapshotPlaintext, IsTheCompactWriterOfTheSameObject) {
  const std::string localToken = "qvhJJ8" + std::string(1100, 'x') + "!app!sig!v7!gm!0";
  const StringMap cases[] = {
      {},
      {{"devTag", ""}},
      // Byte order: capitals, digits and '_' before lower case; "K100" before "K13"; bytes from
      // 0x80 up last.
      {{"timestamp", "1"}, {"K13", "a"}, {"K100", "b"}, {"K3211-s", "c"}, {"K3211", "d"}, {"user_Z", "e"},
       {"user_a", "f"}, {"user_\xc3\xa9", "g"}, {"os_type", "0"}, {"K8", "v7_6_3r_6b0034a9"}},
      // Escapes: quote, backslash, the named controls, other controls, U+2028 and U+2029, a zero
      // byte, bytes that are not UTF-8, and plain UTF-8.
      {{"user_q", "say \"hi\" \\ back"}, {"user_controls", "\b\f\n\r\t\x01\x1f\x7f"},
       {"user_separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9" "c\xe2\x80\xaa"},
       {"user_zero", std::string("a\0b", 3)}, {"user_bytes", "\xff\xfe\xc3"}, {"user_text", "caf\xc3\xa9 \xe6\x97\xa5"},
       {"user_\n\"key", "v"}},
      {{"devTag", localToken}, {"K350", R"([{"type": 1000, "code": 3, "text": "x"}])"}, {"K340", "1"}},
  };
  for (const StringMap& members : cases) {
    EXPECT_EQ(snapshotPlaintext(members), json::dump(json::Value(members))) << members.size();
  }
}

}  // namespace
}  // namespace risk
