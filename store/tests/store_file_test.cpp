/*
 * Checks the parts beneath LocalStore one at a time: the RC4 cipher, the encoding of a document
 * into file content and back, and the functions that read and replace files. The cipher and
 * content tests run in memory, while each FileIoTest case works in its own temporary directory.
 * Failure shows up as an empty string, an empty object or false, so the tests compare these
 * results and then look at what is left on disk.
 */
#include "store/store_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "crypto/digest.h"
#include "crypto/encoding.h"
#include "store/file_io.h"
#include "store/rc4.h"
#include "store/tests/store_fixture.h"

namespace risk::testing {
namespace {

TEST(Rc4Test, PublishedVectorsAndEmptyInputs) {
  struct Case {
    const char* key;
    // A ByteString because one plaintext is two NUL bytes, which a plain C string would cut to
    // length zero.
    ByteString plain;
    const char* cipherHex;
  };
  const Case cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
      {"Key", ByteString("\0\0", 2), "eb9f"},  // the raw keystream
      {"", "data", ""},
      {"Key", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const ByteString cipher = rc4Crypt(c.plain, c.key);
    EXPECT_EQ(hexEncode(cipher), c.cipherHex);
    // With the empty key the cipher returns nothing, so "data" could not come back from it. Where
    // there is output, RC4 is its own inverse and the same call decrypts.
    if (!cipher.empty()) {
      EXPECT_EQ(rc4Crypt(cipher, c.key), c.plain);
    }
  }
}

TEST(StoreContentTest, RoundTripsInEveryMode) {
  const std::string document = R"({"p": {"n": "v\u0000 with a NUL and \u00e9"}})";
  const StoreFile files[] = {
      {kStoreFileInBaseDirectory, "a", "0123456789abcdef-rest-ignored", kStoreCipherXxtea},
      {kStoreFileInBaseDirectory, "b", "0123456789abcdef01234567", kStoreCipherAesEcb},
      {kStoreFileInBaseDirectory, "c", "a key of any length at all", kStoreCipherRc4},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.cipherMode);
    const ByteString content = encodeStoreContent(file, document);
    ASSERT_GT(content.size(), 32u);
    // The content starts with 32 hex characters, the MD5 of everything after them as stored. The
    // size check above makes sure that a body follows.
    EXPECT_EQ(content.substr(0, 32), md5Hex(content.substr(32)));
    // Decoding returns a parsed value, so the text is parsed too and spacing does not matter.
    json::Value expected;
    ASSERT_TRUE(json::parse(document, expected));
    EXPECT_EQ(decodeStoreContent(file, content), expected);
  }
}

// The AES key has 15 characters, one short of the smallest AES key. The other key has 16, so there
// only the mode can be the cause. An empty string is the sign of failure, since real content
// starts with its digest.
TEST(StoreContentTest, UnusableKeyOrModeWritesNothing) {
  const StoreFile shortAesKey{kStoreFileInBaseDirectory, "x", "fifteen bytes..", kStoreCipherAesEcb};
  const StoreFile unknownMode{kStoreFileInBaseDirectory, "x", "0123456789abcdef", 7};
  EXPECT_EQ(encodeStoreContent(shortAesKey, "{}"), "");
  EXPECT_EQ(encodeStoreContent(unknownMode, "{}"), "");
}

TEST(StoreContentTest, WrongKeyGivesEmptyDocument) {
  const StoreFile writer{kStoreFileInBaseDirectory, "x", "key one", kStoreCipherRc4};
  const StoreFile reader{kStoreFileInBaseDirectory, "x", "key two", kStoreCipherRc4};
  const ByteString content = encodeStoreContent(writer, R"({"p": {"n": "v"}})");
  // The digest covers the stored bytes and does not depend on the key, so it matches here and
  // cannot reveal the wrong one. The reader still gets an empty object instead of garbage.
  EXPECT_EQ(decodeStoreContent(reader, content), json::Value::object());
}

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override { directory_ = makeTemporaryDirectory(); }
  void TearDown() override { std::filesystem::remove_all(directory_); }
  std::string directory_;
};

TEST_F(FileIoTest, ReadStopsAtTheBound) {
  const std::string path = directory_ + "/big";
  {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kStoreFileReadLimit + 5000), 0);  // sparse, so cheap
    ::close(fd);
  }
  EXPECT_EQ(readFileBounded(path, kStoreFileReadLimit).size(), kStoreFileReadLimit);
  // The bound may be passed by part of a chunk: 1500 falls inside a chunk that ends at 2048, and
  // that chunk is kept whole. The limit used above is itself a chunk end, so there the size is
  // exact.
  EXPECT_EQ(readFileBounded(path, 1500).size(), 2048u);  // whole chunks
  EXPECT_EQ(readFileBounded(directory_ + "/missing", 1500), "");
  // A directory reads like a missing file: callers get an empty string in both cases.
  EXPECT_EQ(readFileBounded(directory_, 1500), "");
}

TEST_F(FileIoTest, OversizedStoreFileReadsEmpty) {
  const StoreFile file{kStoreFileInBaseDirectory, "huge.db", "key", kStoreCipherRc4};
  // The value alone fills the read limit, so the digest and the JSON around it push the content
  // over. The load then gets a cut body, for which neither the digest nor the JSON text is
  // complete.
  const std::string big(kStoreFileReadLimit, 'x');
  const ByteString content = encodeStoreContent(file, R"({"p": {"n": ")" + big + "\"}}");
  writeWholeFile(directory_ + "/huge.db", content);
  EXPECT_EQ(loadStoreDocument(directory_, file), json::Value::object());
}

TEST_F(FileIoTest, DirectoriesAlongThePath) {
  EXPECT_TRUE(createDirectoriesAlong(directory_, "one/two/file"));
  EXPECT_TRUE(std::filesystem::is_directory(directory_ + "/one/two"));
  // The last component is taken as the file's name and is not created. A path without a slash
  // therefore needs no directory and succeeds, as does a repeated call.
  EXPECT_FALSE(std::filesystem::exists(directory_ + "/one/two/file"));
  EXPECT_TRUE(createDirectoriesAlong(directory_, "one/two/file"));
  EXPECT_TRUE(createDirectoriesAlong(directory_, "plain-file"));
  // Only directories below the base are made; a missing base is a failure.
  EXPECT_FALSE(createDirectoriesAlong(directory_ + "/missing/deeper", "x/y"));
}

TEST_F(FileIoTest, ReplacementKeepsOldFileWhenItCannotWrite) {
  const std::string path = directory_ + "/value";
  ASSERT_TRUE(replaceFileAtomically(path, "old"));
  ASSERT_TRUE(replaceFileAtomically(path, "new"));
  EXPECT_EQ(readWholeFile(path), "new");
  EXPECT_FALSE(replaceFileAtomically(directory_ + "/missing/value", "x"));
  // A directory in the way: the rename fails and the temporary file is cleaned away.
  std::filesystem::create_directory(directory_ + "/taken");
  std::filesystem::create_directory(directory_ + "/taken/inner");
  EXPECT_FALSE(replaceFileAtomically(directory_ + "/taken", "x"));
  // The iterator does not descend, so taken/inner is not counted. A temporary file left by the
  // failed rename would make the count three.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2);  // value and taken
}

// What killed writers leave beside a store file goes once it is old enough to be nobody's.
TEST_F(FileIoTest, StaleTemporaryFilesOfThePathAreRemoved) {
  // `old` sets the file's time back five minutes, and `kept` tells whether it must outlast one
  // replacement of store.db. A name is a candidate only with a hyphen and exactly six letters or
  // digits after the path: Ab3xY has five, Ab3xY90 has seven and Ab3x.9 contains a dot.
  struct Case {
    const char* name;
    bool old;
    bool kept;
  };
  const Case cases[] = {
      {"store.db-Ab3xY9", true, false},       // a killed writer's file
      {"store.db-Zq1Wm0", false, true},       // possibly another process's write in progress
      {"store.db-Ab3xY", true, true},         // not the temporary pattern
      {"store.db-Ab3xY90", true, true},
      {"store.db-Ab3x.9", true, true},
      {"other.db-Ab3xY9", true, true},        // another file's
      {"store.db", true, true},
  };
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const Case& c : cases) {
    writeWholeFile(directory_ + "/" + c.name, "x");
    // The time is set after the write, which would otherwise renew it.
    if (c.old) std::filesystem::last_write_time(directory_ + "/" + c.name, old);
  }
  // Fits the pattern and is old enough, but it is a directory, and only files are removed.
  std::filesystem::create_directory(directory_ + "/store.db-Dir123");
  std::filesystem::last_write_time(directory_ + "/store.db-Dir123", old);

  ASSERT_TRUE(replaceFileAtomically(directory_ + "/store.db", "new"));
  for (const Case& c : cases) {
    EXPECT_EQ(std::filesystem::exists(directory_ + "/" + c.name), c.kept) << c.name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(directory_ + "/store.db-Dir123"));
  EXPECT_EQ(readWholeFile(directory_ + "/store.db"), "new");

  // Later replacements in this process leave the directory unread.
  writeWholeFile(directory_ + "/store.db-Cd4eF5", "x");
  // It has the pattern and age of the file removed above, so it stays only because the second
  // replacement does not look for leftovers.
  std::filesystem::last_write_time(directory_ + "/store.db-Cd4eF5", old);
  ASSERT_TRUE(replaceFileAtomically(directory_ + "/store.db", "newer"));
  EXPECT_TRUE(std::filesystem::exists(directory_ + "/store.db-Cd4eF5"));
}

}  // namespace
}  // namespace risk::testing
