// The on-disk files and host-store texts, decoded by a separate Python reader that implements
// MD5 framing, XXTEA and RC4 on its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "store/store_keys.h"
#include "store/tests/store_fixture.h"

namespace risk::testing {
namespace {

// The status stays -1 when the command could not be started. Otherwise it is the wait status from
// pclose, which is 0 just when the reader exited with 0.
struct CommandResult {
  int status = -1;
  std::string output;
};

// Makes one shell word of any argument. Inside single quotes only the quote itself is special, so
// it is closed, escaped and reopened: it's becomes 'it'\''s'.
std::string quoted(const std::string& argument) {
  std::string out = "'";
  for (const char c : argument) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

CommandResult runReader(const std::vector<std::string>& arguments) {
  std::string command = quoted(RISK_PYTHON3) + " " + quoted(RISK_STORE_READER_SCRIPT);
  for (const auto& argument : arguments) command += " " + quoted(argument);
  CommandResult result;
  // The unique_ptr closes the pipe if appending the output throws; it does not call pclose on a
  // null pointer.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) result.output.append(buffer, n);
  // Releasing the pointer first leaves this as the one pclose, whose result is the status. It
  // follows the read to end of file, so the reader is not cut off while still writing.
  result.status = ::pclose(pipe.release());
  return result;
}

json::Value readerDocument(const char* mode, const char* key, const std::string& path) {
  const CommandResult result = runReader({"file", mode, key, path});
  EXPECT_EQ(result.status, 0) << path;
  json::Value document;
  EXPECT_TRUE(json::parse(result.output, document)) << result.output;
  return document;
}

using IndependentReaderTest = StoreFixture;

TEST_F(IndependentReaderTest, DecodesBothFilesWithTheDefaultKeys) {
  // The foreign package goes into file 0 alone, so the two expected documents differ: file 0 must
  // keep it, file 1 must hold our entries only.
  saveDocument(0, {{"com.other", {{"kept", "yes"}}}});
  LocalStore store;
  store.putEntry("23cc1e124d85f44833fc3ecd256ae856", "9b2f6c1e-3d4a-4b5c-8d7e-0f1a2b3c4d5e");
  store.putEntry("app-key:Scene", "checkout \"quoted\" \xc3\xa9");
  const json::Value ours = {{"23cc1e124d85f44833fc3ecd256ae856", "9b2f6c1e-3d4a-4b5c-8d7e-0f1a2b3c4d5e"},
                            {"app-key:Scene", "checkout \"quoted\" \xc3\xa9"}};

  EXPECT_EQ(storeFile(0).path, "cache/.cache_tmpXX.db");
  EXPECT_EQ(storeFile(1).path, "databases/.android.db");
  EXPECT_EQ(readerDocument("xxtea", store_keys::kCacheFile, filePath(0)),
            (json::Value{{kPackage, ours}, {"com.other", {{"kept", "yes"}}}}));
  EXPECT_EQ(readerDocument("rc4", store_keys::kDatabaseFile, filePath(1)),
            (json::Value{{kPackage, ours}}));
}

TEST_F(IndependentReaderTest, RefusesADamagedFile) {
  LocalStore().putEntry("n", "v");
  ByteString content = readWholeFile(filePath(1));
  // One flipped bit in the cipher text keeps the length. RC4 would carry it into the plain text
  // without an error of its own, so the stored checksum has to reveal it.
  content.back() = static_cast<char>(content.back() ^ 1);
  writeWholeFile(filePath(1), content);
  EXPECT_NE(runReader({"file", "rc4", store_keys::kDatabaseFile, filePath(1)}).status, 0);
}

TEST_F(IndependentReaderTest, DecodesTheHostStoreTexts) {
  LocalStore().putEntry("app-key:e175e4cafe2f1af33b5405a78253a53b", "token-value-1");
  const struct {
    HostStore store;
    const char* nameKey;
    const char* valueKey;
  } stores[] = {
      {HostStore::A, store_keys::kHostANames, store_keys::kHostAValues},
      {HostStore::B, store_keys::kHostBNames, store_keys::kHostBValues},
      {HostStore::C, store_keys::kHostCNames, store_keys::kHostCValues},
  };
  for (const auto& each : stores) {
    const auto entries = host_.contents(each.store);
    // An assertion that stops the test, because the next line dereferences begin().
    ASSERT_EQ(entries.size(), 1u);
    const auto& [name, value] = *entries.begin();
    const CommandResult result = runReader({"host", each.nameKey, each.valueKey, name, value});
    EXPECT_EQ(result.status, 0);
    // The enciphered host name holds the package, a hyphen and the entry name; the reader prints
    // it on one line and the value on the next.
    EXPECT_EQ(result.output,
              std::string(kPackage) + "-app-key:e175e4cafe2f1af33b5405a78253a53b\ntoken-value-1\n");
  }
}

}  // namespace
}  // namespace risk::testing
