// A writer process killed at random moments never loses an acknowledged value and never
// leaves a torn store file.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "crypto/digest.h"
#include "store/tests/durability_values.h"
#include "store/tests/writer_process.h"
#include "store/tests/store_fixture.h"

namespace risk::testing {
namespace {

constexpr int kNames = 16;
constexpr int kCopies = 6;  // as the writer's dump reports them: the vote, two files, A, B, C
// Kills go on for the time budget, but at least kMinKills of them unless the hard limit passes
// first (emulated and sanitizer builds are many times slower).
constexpr int kMinKills = 20;
constexpr int kMaxKills = 150;
constexpr auto kTimeBudget = std::chrono::seconds(5);
constexpr auto kHardLimit = std::chrono::seconds(40);

class DurabilityTest : public StoreFixture {
 protected:
  std::vector<std::string> writerArguments(const std::string& mode) {
    std::vector<std::string> arguments = writerCommand();
    for (std::string extra : {mode, directory_, directory_ + "/host-stores.txt", std::to_string(kNames)}) {
      arguments.push_back(std::move(extra));
    }
    return arguments;
  }

  // One copy's pair of a name: the rounds its value and its time were written in, -1 for none.
  struct CopyPair {
    std::string copy;
    std::string name;
    long valueRound = -1;
    long timeRound = -1;
    bool valueIntact = true;  // the value is the whole text of its round
  };

  // -1 for none; -2, which no round has, for a text of no round.
  static long roundOfValue(const std::string& text) {
    if (text == "-") return -1;
    if (text.compare(0, std::strlen("round"), "round") != 0) return -2;
    return std::atol(text.c_str() + std::strlen("round"));
  }

  std::vector<CopyPair> dumpInNewProcess() {
    Child reader = spawn(writerArguments("dump"));
    std::string output;
    EXPECT_GE(reader.pid, 0);
    const int status = finish(reader, output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<CopyPair> pairs;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      CopyPair pair;
      std::string value;
      std::string time;
      if (!(words >> pair.copy >> pair.name >> value >> time)) continue;
      pair.valueRound = roundOfValue(value);
      pair.timeRound = time == "-" ? -1 : std::atol(time.c_str()) - std::atol(durabilityTime(0).c_str());
      pair.valueIntact = pair.valueRound < 0 || value == durabilityValue(pair.valueRound);
      pairs.push_back(pair);
    }
    return pairs;
  }

  // A store file that exists must carry a matching checksum and decipher to a document.
  void expectWholeStoreFiles() {
    for (size_t file = 0; file < 2; ++file) {
      if (!std::filesystem::exists(filePath(file))) continue;
      const ByteString content = readWholeFile(filePath(file));
      ASSERT_GT(content.size(), 32u) << "torn " << filePath(file);
      ASSERT_EQ(content.substr(0, 32), md5Hex(content.substr(32))) << "torn " << filePath(file);
      ASSERT_FALSE(decodeStoreContent(storeFile(file), content).empty()) << filePath(file);
    }
  }
};

// A write cut short reaches only some copies, so until the name is written again each copy
// may hold its last acknowledged pair or a pair whose write was cut short since then. Every
// copy is checked on its own: each file holds a whole pair, and no copy pairs a value with a
// time newer than itself (a stale value made to look fresh).
TEST_F(DurabilityTest, KilledWriterLosesNoAcknowledgedPair) {
  std::mt19937 random(20261222);
  std::map<std::string, long> acknowledgedRound;      // absent: never acknowledged
  std::map<std::string, std::set<long>> cutShortSince;  // since the acknowledged one
  const auto start = std::chrono::steady_clock::now();
  long nextRound = 0;
  int kills = 0;
  int acknowledged = 0;
  int newValueOldTime = 0;
  const auto goOn = [&] {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (kills < kMinKills) return elapsed < kHardLimit;
    return kills < kMaxKills && elapsed < kTimeBudget;
  };
  for (; goOn(); ++kills) {
    auto arguments = writerArguments("write");
    arguments.push_back(std::to_string(nextRound));
    Child writer = spawn(arguments);
    ASSERT_GE(writer.pid, 0);
    // Kill at a random moment once the writer is under way, however slowly it starts.
    std::string output;
    const bool started = awaitLine(writer, output, std::chrono::seconds(10));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ::kill(writer.pid, SIGKILL);
    const int status = finish(writer, output);
    ASSERT_TRUE(started && WIFSIGNALED(status)) << "writer did not run: " << status;

    std::istringstream acks(output);
    for (long round; acks >> round; nextRound = round + 1) {
      ASSERT_EQ(round, nextRound);
      const std::string name = durabilityName(round % kNames);
      acknowledgedRound[name] = round;
      cutShortSince[name].clear();
      ++acknowledged;
    }
    cutShortSince[durabilityName(nextRound % kNames)].insert(nextRound);
    ++nextRound;  // the next writer starts after the round that was cut short

    expectWholeStoreFiles();
    const std::vector<CopyPair> pairs = dumpInNewProcess();
    ASSERT_EQ(pairs.size(), static_cast<size_t>(kNames) * kCopies);
    for (const CopyPair& pair : pairs) {
      SCOPED_TRACE("after kill " + std::to_string(kills) + ", " + pair.name + " in " + pair.copy);
      std::set<long> allowed = cutShortSince[pair.name];
      const auto ack = acknowledgedRound.find(pair.name);
      allowed.insert(ack != acknowledgedRound.end() ? ack->second : -1);
      ASSERT_TRUE(pair.valueIntact);
      ASSERT_EQ(allowed.count(pair.valueRound), 1u) << "value of round " << pair.valueRound;
      ASSERT_EQ(allowed.count(pair.timeRound), 1u) << "time of round " << pair.timeRound;
      ASSERT_GE(pair.valueRound, pair.timeRound) << "a value with a newer time";
      if (pair.copy.compare(0, 4, "file") == 0) {
        ASSERT_EQ(pair.valueRound, pair.timeRound) << "a file holds half a pair";
      }
      newValueOldTime += pair.valueRound > pair.timeRound ? 1 : 0;
    }
  }
  EXPECT_GE(kills, kMinKills) << "too few kills in " << kHardLimit.count() << " s to prove much";
  RecordProperty("kills", kills);
  RecordProperty("acknowledged", acknowledged);
  RecordProperty("copiesWithNewValueOldTime", newValueOldTime);
}

}  // namespace
}  // namespace risk::testing
