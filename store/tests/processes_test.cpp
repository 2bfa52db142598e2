// Several processes of one app on one data directory: the store's turns and write generation.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "store/tests/durability_values.h"
#include "store/tests/store_fixture.h"
#include "store/tests/writer_process.h"

namespace risk::testing {
namespace {

class StoreProcessesTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    site_.packageName = kDurabilityPackage;  // the helper's package
  }

  // A helper with host stores of its own (each process keeps its own view of them); it waits
  // for go().
  Child start(const std::string& hostsName, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = writerCommand();
    command.push_back(arguments[0]);
    command.push_back(directory_);
    command.push_back(directory_ + "/" + hostsName);
    command.insert(command.end(), arguments.begin() + 1, arguments.end());
    Child child = spawn(command);
    EXPECT_GE(child.pid, 0);
    return child;
  }
  void go() { std::ofstream(directory_ + "/go").put('\n'); }
  void stop() { std::filesystem::remove(directory_ + "/go"); }
  static std::string finishCleanly(Child& child) {
    std::string output;
    const int status = finish(child, output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << output;
    return output;
  }

  std::string fileValue(size_t which, const std::string& name) {
    const json::Value inner = document(which)[kDurabilityPackage];
    return inner.is_object() ? inner.value(name, "") : std::string();
  }
};

TEST_F(StoreProcessesTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kEach = 200;
  const std::vector<std::string> prefixes = {"first-", "second-"};
  std::vector<Child> writers;
  for (const std::string& prefix : prefixes) {
    writers.push_back(start("hosts-" + prefix + "txt", {"fill", std::to_string(kEach), prefix}));
  }
  go();
  for (Child& writer : writers) finishCleanly(writer);

  int lost[2] = {0, 0};
  int lostToANewProcess = 0;
  LocalStore reader;  // a third process, as it were, whose host stores hold none of them
  for (const std::string& prefix : prefixes) {
    for (int i = 0; i < kEach; ++i) {
      const std::string name = prefix + std::to_string(i);
      for (size_t file = 0; file < 2; ++file) lost[file] += fileValue(file, name) != fillValue(name);
      lostToANewProcess += reader.getEntry(name) != fillValue(name);
    }
  }
  EXPECT_EQ(lost[0], 0) << "of " << 2 * kEach << " in " << storeFile(0).path;
  EXPECT_EQ(lost[1], 0) << "of " << 2 * kEach << " in " << storeFile(1).path;
  EXPECT_EQ(lostToANewProcess, 0);
}

TEST_F(StoreProcessesTest, TwoProcessesMakingAValueAtOnceAgreeOnOne) {
  for (int round = 0; round < 5; ++round) {
    const std::string name = "made-" + std::to_string(round);
    stop();
    std::vector<Child> makers;
    for (const char* hosts : {"hosts-a.txt", "hosts-b.txt"}) makers.push_back(start(hosts, {"mint", "1", name}));
    go();
    std::set<std::string> answers;
    for (Child& maker : makers) answers.insert(finishCleanly(maker));
    ASSERT_EQ(answers.size(), 1u) << "round " << round << ": " << *answers.begin() << " and " << *answers.rbegin();
    EXPECT_EQ(fileValue(0, name) + "\n", *answers.begin());
    EXPECT_EQ(fileValue(1, name) + "\n", *answers.begin());
  }
}

// The reader's own host stores still hold its old value three times over, against the two
// files that the other process rewrote.
TEST_F(StoreProcessesTest, CachedReaderSeesAnotherProcessesWrite) {
  LocalStore store;
  store.putEntry("shared", "old");
  store.putEntry("untouched", "mine");
  ASSERT_EQ(store.getEntry("shared"), "old");
  const uint64_t before = store.generation();

  Child writer = start("hosts-writer.txt", {"put", "1", "shared", "new"});
  go();
  finishCleanly(writer);

  EXPECT_NE(store.generation(), before);
  EXPECT_EQ(store.getEntry("shared"), "new");
  EXPECT_EQ(store.getEntry("untouched"), "mine");
  const uint64_t after = store.generation();
  EXPECT_EQ(store.generation(), after) << "reads leave the generation alone";
  store.putEntry("untouched", "changed");
  EXPECT_NE(store.generation(), after) << "this process's writes change it too";
}

// What a reader may keep while the generation stands: every way of writing changes it, a write
// that changes nothing and a read leave it.
TEST_F(StoreProcessesTest, EveryWritePathChangesTheGeneration) {
  struct Case {
    const char* what;
    std::function<void(LocalStore&)> step;
    bool changes;
  };
  const std::vector<Case> cases = {
      {"a new value", [](LocalStore& store) { store.putEntry("n", "second"); }, true},
      {"the same value again", [](LocalStore& store) { store.putEntry("n", "second"); }, false},
      {"a read", [](LocalStore& store) { store.getEntries({"n", "m"}); }, false},
      {"a removal", [](LocalStore& store) { store.putEntry("n", ""); }, true},
      {"a removal of what is not there", [](LocalStore& store) { store.putEntry("n", ""); }, false},
      {"a pair", [](LocalStore& store) { store.putEntries({{"n", "p1"}, {"m", "p2"}}); }, true},
      {"a pair of which one value is new", [](LocalStore& store) { store.putEntries({{"n", "p1"}, {"m", "p3"}}); }, true},
      {"a made value", [](LocalStore& store) { store.getOrCreateEntry("made", [] { return std::string("v"); }); }, true},
      {"a made value already there", [](LocalStore& store) { store.getOrCreateEntry("made", [] { return std::string("w"); }); }, false},
      {"a value made empty", [](LocalStore& store) { store.getOrCreateEntry("none", [] { return std::string(); }); }, false},
      {"another process's write",
       [this](LocalStore&) {
         Child writer = start("hosts-writer.txt", {"put", "1", "n", "theirs"});
         go();
         finishCleanly(writer);
         stop();
       },
       true},
  };
  LocalStore store;
  store.putEntry("n", "first");
  for (const Case& c : cases) {
    const uint64_t before = store.generation();
    c.step(store);
    EXPECT_EQ(store.generation() != before, c.changes) << c.what;
  }
  EXPECT_EQ(store.getEntry("n"), "theirs");
}

// Values read before the data directory is known come from the host stores alone, and the cache
// is emptied once it is: the generation changes then too, whatever the file's counter holds.
TEST_F(StoreProcessesTest, GenerationChangesWhenTheDataDirectoryBecomesKnown) {
  StoreSite noDirectory{kDurabilityPackage, ""};
  substituteStoreSiteForTesting(&noDirectory);
  LocalStore store;
  const uint64_t unknown = store.generation();
  EXPECT_EQ(store.generation(), unknown);
  noDirectory.dataDirectory = directory_;
  EXPECT_NE(store.generation(), unknown) << "the turn file's counter and this process's count start alike at 0";
  substituteStoreSiteForTesting(&site_);
}

}  // namespace
}  // namespace risk::testing
