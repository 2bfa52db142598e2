#include "store/local_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "crypto/digest.h"
#include "store/file_io.h"
#include "store/tests/store_fixture.h"

namespace risk::testing {
namespace {

using LocalStoreTest = StoreFixture;

TEST_F(LocalStoreTest, WritesAllFiveCopies) {
  LocalStore store;
  store.putEntry("token", "t-1");
  for (size_t file = 0; file < 2; ++file) {
    EXPECT_EQ(document(file), (json::Value{{kPackage, {{"token", "t-1"}}}})) << filePath(file);
  }
  for (const HostStore hostStore : kAllHostStores) EXPECT_EQ(hostEntry(hostStore, "token"), "t-1");
  EXPECT_EQ(host_.totalCalls().writes, 3);
}

// With every copy deleted behind the store, only the cache can answer. The removed name matters
// too: its cached empty value must count as known, not as a miss that sends the read to the host
// stores.
TEST_F(LocalStoreTest, CachedReadTouchesNeitherFilesNorHost) {
  LocalStore store;
  store.putEntry("token", "t-1");
  store.putEntry("empty-read", "x");
  store.putEntry("empty-read", "");
  std::filesystem::remove_all(directory_ + "/cache");
  std::filesystem::remove_all(directory_ + "/databases");
  host_.clearAll();
  const int readsBefore = host_.totalCalls().reads;

  EXPECT_EQ(store.getEntry("token"), "t-1");
  EXPECT_EQ(store.getEntry("empty-read"), "");
  EXPECT_EQ(host_.totalCalls().reads, readsBefore);
}

// The value with the most copies wins, a tie goes to the smaller one in byte order, and an absent
// copy has no vote. Files and host stores weigh the same: X in two files loses to Y in three host
// stores.
TEST_F(LocalStoreTest, UncachedReadVotes) {
  struct Case {
    const char* label;
    std::optional<std::string> files[2];
    std::optional<std::string> hosts[3];  // A, B, C
    std::string expected;
  };
  // In "two against two" X and W have two copies each and V one, so W wins as the smaller.
  // "majority of three" is also settled by byte order: X is in file 0 and C, Y in file 1 and A.
  const Case cases[] = {
      {"files X, hosts Y", {"X", "X"}, {"Y", "Y", "Y"}, "Y"},
      {"one file each, smaller wins", {"beta", "alpha"}, {}, "alpha"},
      {"one file each, other order", {"alpha", "beta"}, {}, "alpha"},
      {"byte order, not length", {"b", "aa"}, {}, "aa"},
      {"one copy left", {std::nullopt, "only"}, {}, "only"},
      {"hosts alone", {}, {"Y", "Z", "Y"}, "Y"},
      {"two against two", {"X", "X"}, {"W", "W", "V"}, "W"},
      {"majority of three", {"X", "Y"}, {"Y", std::nullopt, "X"}, "X"},
      {"nothing anywhere", {}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    host_.clearAll();
    std::filesystem::remove_all(directory_ + "/cache");
    std::filesystem::remove_all(directory_ + "/databases");
    for (size_t file = 0; file < 2; ++file) {
      if (c.files[file]) putFileEntry(file, "n", *c.files[file]);
    }
    for (size_t i = 0; i < 3; ++i) {
      if (c.hosts[i]) putHostEntry(kAllHostStores[i], "n", *c.hosts[i]);
    }
    // The cases share the name "n", so a store kept from the previous case would answer from its
    // cache.
    LocalStore freshProcess;
    EXPECT_EQ(freshProcess.getEntry("n"), c.expected);
  }
}

TEST_F(LocalStoreTest, HostStoresAreReadAThenBThenCAndWrittenCThenAThenB) {
  LocalStore store;
  store.putEntry("n", "v");
  store.putEntry("n", "");
  LocalStore().getEntry("n");
  // The journal opens with a write: a put of an uncached name does not read the host stores first.
  // The last three calls come from the new store, as the first one has the name cached.
  EXPECT_EQ(host_.journal(), (std::vector<std::string>{"wC", "wA", "wB", "xC", "xA", "xB", "rA", "rB", "rC"}));
}

TEST_F(LocalStoreTest, UndecodableHostTextsAreIgnored) {
  putFileEntry(0, "n", "X");
  // The names are encoded correctly so that the reads find these entries and it is the values that
  // fail to decode.
  host_.set(HostStore::A, encodeHostEntryName(HostStore::A, kPackage, "n"), "not base64 !");
  host_.set(HostStore::B, encodeHostEntryName(HostStore::B, kPackage, "n"), "AAAAAAAAAAA=");
  // A value enciphered under another store's key does not decode either.
  host_.set(HostStore::C, encodeHostEntryName(HostStore::C, kPackage, "n"),
            encodeHostValue(HostStore::A, "Y"));
  LocalStore store;
  EXPECT_EQ(store.getEntry("n"), "X");
}

// An empty value means removal. Other entries of the package stay, and once its last entry goes
// the package member goes too, leaving the document {} instead of an empty object under the
// package name.
TEST_F(LocalStoreTest, EmptyValueRemovesFromEveryCopy) {
  LocalStore store;
  store.putEntry("keep", "k");
  store.putEntry("gone", "g");
  store.putEntry("gone", "");
  for (size_t file = 0; file < 2; ++file) {
    EXPECT_EQ(document(file), (json::Value{{kPackage, {{"keep", "k"}}}}));
  }
  for (const HostStore hostStore : kAllHostStores) {
    EXPECT_EQ(host_.calls(hostStore).removes, 1);
    EXPECT_EQ(hostEntry(hostStore, "gone"), "");
    EXPECT_EQ(hostEntry(hostStore, "keep"), "k");
  }

  store.putEntry("keep", "");
  for (size_t file = 0; file < 2; ++file) {
    EXPECT_EQ(document(file), json::Value::object()) << "package member left behind";
  }
  LocalStore freshProcess;
  EXPECT_EQ(freshProcess.getEntry("gone"), "");
  EXPECT_EQ(freshProcess.getEntry("keep"), "");
}

// The first read asks the three host stores and caches the absence as an empty value. Putting ""
// then changes nothing, so no file is created and no host store is called, and the second read
// adds no calls to the three.
TEST_F(LocalStoreTest, NameStoredNowhereIsCachedEmpty) {
  LocalStore store;
  EXPECT_EQ(store.getEntry("never"), "");
  EXPECT_EQ(host_.totalCalls().reads, 3);
  store.putEntry("never", "");
  EXPECT_FALSE(std::filesystem::exists(filePath(0)));
  EXPECT_FALSE(std::filesystem::exists(filePath(1)));
  EXPECT_EQ(host_.totalCalls().writes + host_.totalCalls().removes, 0);
  EXPECT_EQ(store.getEntry("never"), "");
  EXPECT_EQ(host_.totalCalls().reads, 3);
}

TEST_F(LocalStoreTest, UnchangedValueIsNotWrittenAgain) {
  LocalStore store;
  store.putEntry("n", "v");
  const auto before = std::filesystem::last_write_time(filePath(0));
  // The missing file shows that the comparison is with the cache, not with the copies: an equal
  // value does not bring a lost copy back. It would also betray a rewrite too quick for the other
  // file's timestamp to show.
  std::filesystem::remove(filePath(1));
  store.putEntry("n", "v");
  EXPECT_FALSE(std::filesystem::exists(filePath(1)));
  EXPECT_EQ(std::filesystem::last_write_time(filePath(0)), before);
  EXPECT_EQ(host_.totalCalls().writes, 3);
}

TEST_F(LocalStoreTest, DamagedFileIsIgnoredThenReplaced) {
  const StoreFile& cacheFile = storeFile(0);
  const ByteString goodCipher = encipherStoreText(cacheFile, R"({"com.example.app": {"n": "stale"}})");
  const ByteString plainNotObject = encipherStoreText(cacheFile, "[\"n\", \"stale\"]");
  struct Case {
    const char* label;
    ByteString content;
  };
  // The cases fail at successive steps: no cipher text after the checksum, a checksum that does
  // not match, a matching checksum over text that does not decipher, and a deciphered JSON array
  // where an object is needed.
  const Case cases[] = {
      {"exactly 32 bytes", md5Hex("")},
      {"checksum of other bytes", md5Hex("other") + goodCipher},
      {"checksum in upper case but wrong", std::string(32, 'A') + goodCipher},
      {"cipher text that does not decipher", md5Hex("short") + "short"},
      {"document not an object", md5Hex(plainNotObject) + plainNotObject},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The previous case left "m" in the host stores.
    host_.clearAll();
    writeWholeFile(filePath(0), c.content);
    putFileEntry(1, "n", "good");
    LocalStore store;
    EXPECT_EQ(store.getEntry("n"), "good");
    store.putEntry("m", "w");
    // The exact document shows that the damaged content was dropped: had it been accepted, "n":
    // "stale" would still stand beside "m". The other file keeps "n", since a damaged file affects
    // its own copy only.
    EXPECT_EQ(document(0), (json::Value{{kPackage, {{"m", "w"}}}}));
    EXPECT_EQ(document(1), (json::Value{{kPackage, {{"m", "w"}, {"n", "good"}}}}));
  }
}

TEST_F(LocalStoreTest, DeletedCacheDirectoryLosesNothing) {
  {
    LocalStore firstProcess;
    firstProcess.putEntry("id", "install-1");
  }
  std::filesystem::remove_all(directory_ + "/cache");
  LocalStore store;
  EXPECT_EQ(store.getEntry("id"), "install-1");
  store.putEntry("other", "o");
  ASSERT_TRUE(std::filesystem::is_directory(directory_ + "/cache"));
  // The save recreates the directory, but "id" is not copied back: reading a value from the
  // remaining copies does not repair the lost one, and a put writes just its own entries.
  EXPECT_EQ(document(0), (json::Value{{kPackage, {{"other", "o"}}}}));
}

TEST_F(LocalStoreTest, OtherPackagesSurviveWrites) {
  // The foreign package has an entry "n" as well, so removing ours must go by package and name
  // together.
  const json::Value foreign = {{"com.other", {{"n", "theirs"}}}, {"a.first", {{"x", "1"}}}};
  saveDocument(0, foreign);
  saveDocument(1, foreign);
  LocalStore store;
  store.putEntry("n", "ours");
  store.putEntry("n", "");
  store.putEntry("m", "ours");
  for (size_t file = 0; file < 2; ++file) {
    json::Value expected = foreign;
    expected[kPackage] = {{"m", "ours"}};
    EXPECT_EQ(document(file), expected);
  }
  EXPECT_EQ(LocalStore().getEntry("n"), "");
}

// Java hands over modified UTF-8; such a value must not make the files unreadable.
TEST_F(LocalStoreTest, ModifiedUtf8ValuesKeepTheFilesReadable) {
  // The emoji is written as two surrogates of three bytes each and NUL as the two bytes C0 80;
  // strict UTF-8 allows neither form.
  const std::string emoji = "scene \xed\xa0\xbd\xed\xb8\x80 and NUL \xc0\x80";
  {
    LocalStore firstProcess;
    firstProcess.putEntry("app:Scene", emoji);
    firstProcess.putEntry("token", "t-1");
  }
  // With the host stores emptied, the values must come from the files. The plain "token" shows
  // that the odd value did not spoil the document it shares.
  host_.clearAll();
  LocalStore filesAlone;
  EXPECT_EQ(filesAlone.getEntry("app:Scene"), emoji);
  EXPECT_EQ(filesAlone.getEntry("token"), "t-1");
}

// A null name reads as the empty string and is dropped on a put before anything is touched: even
// the directories, which a save creates first, stay absent.
TEST_F(LocalStoreTest, NullNameDoesNothing) {
  LocalStore store;
  EXPECT_EQ(store.getEntry(static_cast<const char*>(nullptr)), "");
  store.putEntry(static_cast<const char*>(nullptr), "v");
  const auto calls = host_.totalCalls();
  EXPECT_EQ(calls.reads + calls.writes + calls.removes, 0);
  EXPECT_FALSE(std::filesystem::exists(directory_ + "/cache"));
  EXPECT_FALSE(std::filesystem::exists(directory_ + "/databases"));
}

// Both packages use the same directory and host stores, so only the package name keeps the two "n"
// entries apart. Separate store objects are used because a cached value would hide the copies.
TEST_F(LocalStoreTest, NamesAreScopedByPackage) {
  LocalStore store;
  store.putEntry("n", "mine");
  StoreSite otherApp{"com.example.other", directory_};
  substituteStoreSiteForTesting(&otherApp);
  LocalStore otherProcess;
  EXPECT_EQ(otherProcess.getEntry("n"), "");
  otherProcess.putEntry("n", "theirs");
  // Restored before otherApp goes out of scope, as the store reads the substituted site through a
  // pointer.
  substituteStoreSiteForTesting(&site_);
  EXPECT_EQ(LocalStore().getEntry("n"), "mine");
  EXPECT_EQ(document(0)["com.example.other"], (json::Value{{"n", "theirs"}}));
}

TEST_F(LocalStoreTest, UnknownDataDirectoryUsesHostStoresAlone) {
  // Changed in place further down while it is installed, which stands for a data directory that
  // becomes known later. An empty base directory is not kept, so each call asks again until one is
  // found.
  StoreSite noDirectory{kPackage, ""};
  substituteStoreSiteForTesting(&noDirectory);
  LocalStore store;
  store.putEntry("n", "v");
  EXPECT_EQ(host_.totalCalls().writes, 3);
  EXPECT_EQ(LocalStore().getEntry("n"), "v");
  EXPECT_TRUE(std::filesystem::is_empty(directory_));

  // Once the directory becomes known it is taken, and kept after it changes again.
  noDirectory.dataDirectory = directory_;
  // Each put in this test uses a new value; one equal to the cached value would be skipped and
  // prove nothing about the directory.
  store.putEntry("n", "w");
  EXPECT_EQ(document(0), (json::Value{{kPackage, {{"n", "w"}}}}));
  noDirectory.dataDirectory = directory_ + "/elsewhere";
  store.putEntry("n", "x");
  EXPECT_EQ(document(0), (json::Value{{kPackage, {{"n", "x"}}}}));
  EXPECT_FALSE(std::filesystem::exists(directory_ + "/elsewhere"));
}

TEST_F(LocalStoreTest, UnwritableDirectorySkipsThatCopy) {
  // A plain file of that name makes creating the directory fail. The put must still reach the
  // other file and the host stores, and the later read votes on those.
  writeWholeFile(directory_ + "/cache", "a file where the directory should be");
  LocalStore store;
  store.putEntry("n", "v");
  EXPECT_EQ(document(1), (json::Value{{kPackage, {{"n", "v"}}}}));
  EXPECT_EQ(LocalStore().getEntry("n"), "v");
}

TEST_F(LocalStoreTest, LeavesNoTemporaryFiles) {
  LocalStore store;
  // Three names take turns, but the value differs each time, so none of the 20 puts is skipped as
  // unchanged and each one replaces both files.
  for (int i = 0; i < 20; ++i) store.putEntry("n" + std::to_string(i % 3), std::to_string(i));
  for (const char* folder : {"/cache", "/databases"}) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory_ + folder)) {
      (void)entry;
      ++files;
    }
    EXPECT_EQ(files, 1) << folder;
  }
}

// Counts the file replacements the store makes.
class RenameCounter : public FileStepObserver {
 public:
  // Registered for the object's lifetime only; the destructor clears the pointer so that later
  // file steps do not reach a dead observer.
  RenameCounter() { observeFileStepsForTesting(this); }
  ~RenameCounter() override { observeFileStepsForTesting(nullptr); }
  bool beforeStep(const FileStep& step) override {
    renames += step.kind == FileStep::kRename ? 1 : 0;
    return true;
  }
  int renames = 0;
};

// The host stores with the decoded name of every write, in order.
class NamingHostBridge : public FakeHost {
 public:
  explicit NamingHostBridge(std::string packageName) : packageName_(std::move(packageName)) {}
  void storeWrite(HostStore store, const std::string& name, const std::string& value) override {
    // Relies on the enumerators A, B and C having the values 0, 1 and 2.
    const char letter = "ABC"[static_cast<size_t>(store)];
    writes.push_back(std::string(1, letter) + " " + decodedName(store, name));
    FakeHost::storeWrite(store, name, value);
  }
  // Works backwards by encoding each candidate name for that store and comparing the texts, so it
  // needs encoding to give the same text every time. Names other than the two candidates give "?".
  std::string decodedName(HostStore store, const std::string& encoded) const {
    for (const char* name : {"token", "time"}) {
      if (encodeHostEntryName(store, packageName_, name) == encoded) return name;
    }
    return "?";
  }
  std::vector<std::string> writes;

 private:
  std::string packageName_;
};

TEST_F(LocalStoreTest, SeveralEntriesReplaceEachFileOnceAndReachEachHostStoreInOrder) {
  NamingHostBridge host(kPackage);
  installHostBridge(&host);
  LocalStore store;
  RenameCounter counter;
  store.putEntries({{"token", "t-1"}, {"time", "1000"}});
  EXPECT_EQ(counter.renames, 2) << "one replacement per file";
  for (size_t file = 0; file < 2; ++file) {
    EXPECT_EQ(document(file), (json::Value{{kPackage, {{"token", "t-1"}, {"time", "1000"}}}}));
  }
  EXPECT_EQ(host.writes, (std::vector<std::string>{"C token", "C time", "A token", "A time",
                                                   "B token", "B time"}));

  // One changed value writes the whole set, so that a copy that had lost the unchanged token
  // gets it back beside the new time; with nothing changed, nothing is written.
  host.writes.clear();
  putFileEntry(0, "time", "1000");
  store.putEntries({{"token", "t-1"}, {"time", "2000"}});
  EXPECT_EQ(host.writes, (std::vector<std::string>{"C token", "C time", "A token", "A time",
                                                   "B token", "B time"}));
  for (size_t file = 0; file < 2; ++file) {
    EXPECT_EQ(document(file), (json::Value{{kPackage, {{"token", "t-1"}, {"time", "2000"}}}}));
  }
  store.putEntries({{"token", "t-1"}, {"time", "2000"}});
  EXPECT_EQ(counter.renames, 5);
  EXPECT_EQ(LocalStore().getEntry("time"), "2000");
  installHostBridge(&host_);
}

// Copies left by writes cut short at different points: the files hold whole pairs of two
// rounds, host store C the newer pair, A the older token without a time yet. Voted on alone the
// tokens tie (the older wins, it sorts first) while the newer time has more copies: the older
// token would pass for fresh. Voted on as a pair, the answer is a pair that copies hold.
TEST_F(LocalStoreTest, APairIsReadAsOneCombinationThatCopiesHold) {
  saveDocument(0, json::Value{{kPackage, {{"token", "b-new"}, {"time", "2000"}}}});
  saveDocument(1, json::Value{{kPackage, {{"token", "a-old"}, {"time", "1000"}}}});
  putHostEntry(HostStore::C, "token", "b-new");
  putHostEntry(HostStore::C, "time", "2000");
  putHostEntry(HostStore::A, "token", "a-old");
  // "a-old" and "b-new" have two copies each, so byte order decides. For the time, "2000" has two
  // copies against one of "1000". Each read uses a new store, so neither answer influences the
  // next.
  EXPECT_EQ(LocalStore().getEntry("token"), "a-old");
  EXPECT_EQ(LocalStore().getEntry("time"), "2000");
  // As pairs, ("b-new", "2000") has two votes, from file 0 and C, while ("a-old", "1000") and
  // ("a-old", "") have one each.
  EXPECT_EQ(LocalStore().getEntries({"token", "time"}), (std::vector<std::string>{"b-new", "2000"}));

  // Read as a pair, the values are cached as one: later single reads agree with it.
  LocalStore store;
  store.getEntries({"token", "time"});
  // Without the host stores a fresh vote on the two files would tie and give "a-old" and "1000",
  // so the answers below can only come from the cached pair.
  host_.clearAll();
  EXPECT_EQ(store.getEntry("token"), "b-new");
  EXPECT_EQ(store.getEntry("time"), "2000");
}

// Each row is one copy and the number is its count of values. Column by column the first case
// would tie "a" with "b" and pick "a"; as rows, ("b", "2") has two votes. A row of empty values
// has no vote, but one with a single value does.
TEST(VoteTest, CopiesVoteOnWholeCombinations) {
  EXPECT_EQ(voteOnCopies({{"a", "1"}, {"b", "2"}, {"b", "2"}, {"a", ""}}, 2), (std::vector<std::string>{"b", "2"}));
  EXPECT_EQ(voteOnCopies({{"", ""}, {"", ""}, {"x", ""}}, 2), (std::vector<std::string>{"x", ""}));
  EXPECT_EQ(voteOnCopies({{"", ""}}, 2), (std::vector<std::string>{"", ""}));
  // Both combinations read "1:a" when simply joined, so a vote that counted joined texts would
  // merge them.
  EXPECT_EQ(voteOnCopies({{"1:", "a"}, {"1", ":a"}, {"1", ":a"}}, 2), (std::vector<std::string>{"1", ":a"}))
      << "the values' bounds are kept apart";
}

TEST(VoteTest, EmptyCandidatesDoNotCount) {
  EXPECT_EQ(voteOnCandidates({"", "", "", "b", "a"}), "a");
  EXPECT_EQ(voteOnCandidates({"", "", "z"}), "z");
  // Bytes compare as unsigned: 0x7E sorts before 0xFF, whereas as signed characters 0xFF would be
  // -1 and win.
  EXPECT_EQ(voteOnCandidates({std::string("\xff", 1), "~"}), "~");
  EXPECT_EQ(voteOnCandidates({}), "");
}

}  // namespace
}  // namespace risk::testing
