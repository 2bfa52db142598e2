// A writer process killed at random moments never loses an acknowledged value and never
// leaves a torn store file.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "crypto/digest.h"
#include "store/tests/durability_values.h"
#include "store/tests/store_fixture.h"

namespace risk::testing {
namespace {

constexpr int kNames = 16;
// Kills go on for the time budget, but at least kMinKills of them unless the hard limit passes
// first (emulated and sanitizer builds are many times slower).
constexpr int kMinKills = 20;
constexpr int kMaxKills = 150;
constexpr auto kTimeBudget = std::chrono::seconds(5);
constexpr auto kHardLimit = std::chrono::seconds(40);

struct Child {
  pid_t pid = -1;
  int output = -1;  // read end of its standard output
};

Child spawn(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;  // made before the fork: the child only execs
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return {};
  }
  return {pid, fds[0]};
}

// Reads the child's output until it holds a whole line or `timeout` passed; false on timeout.
bool awaitLine(Child& child, std::string& output, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (output.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{child.output, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[256];
    const ssize_t n = ::read(child.output, buffer, sizeof buffer);
    if (n <= 0) return false;
    output.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// Reads the child's output to its end and reaps it; returns the wait status.
int finish(Child& child, std::string& output) {
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(child.output, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) output.append(buffer, static_cast<size_t>(n));
  }
  ::close(child.output);
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

class DurabilityTest : public StoreFixture {
 protected:
  std::vector<std::string> writerArguments(const std::string& mode) {
    std::vector<std::string> arguments;
    std::istringstream command(RISK_STORE_WRITER_COMMAND);
    for (std::string word; std::getline(command, word, '|');) arguments.push_back(word);
    for (std::string extra : {mode, directory_, directory_ + "/host-stores.txt", std::to_string(kNames)}) {
      arguments.push_back(std::move(extra));
    }
    return arguments;
  }

  std::map<std::string, std::string> dumpInNewProcess() {
    Child reader = spawn(writerArguments("dump"));
    std::string output;
    EXPECT_GE(reader.pid, 0);
    const int status = finish(reader, output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::map<std::string, std::string> values;
    std::istringstream lines(output);
    std::string name;
    std::string value;
    for (std::string line; std::getline(lines, line);) {
      const size_t space = line.find(' ');
      if (space != std::string::npos) values[line.substr(0, space)] = line.substr(space + 1);
    }
    return values;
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

// A write cut short reaches only some copies, so until the name is written again a read may
// give its last acknowledged value or any value whose write was cut short since then.
TEST_F(DurabilityTest, KilledWriterLosesNoAcknowledgedValue) {
  std::mt19937 random(20261222);
  std::map<std::string, std::string> acknowledgedValue;
  std::map<std::string, std::set<std::string>> cutShortSince;  // since the acknowledged one
  const auto start = std::chrono::steady_clock::now();
  long nextRound = 0;
  int kills = 0;
  int acknowledged = 0;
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
      acknowledgedValue[name] = durabilityValue(round);
      cutShortSince[name].clear();
      ++acknowledged;
    }
    cutShortSince[durabilityName(nextRound % kNames)].insert(durabilityValue(nextRound));
    ++nextRound;  // the next writer starts after the round that was cut short

    expectWholeStoreFiles();
    const auto found = dumpInNewProcess();
    for (int i = 0; i < kNames; ++i) {
      const std::string name = durabilityName(i);
      const std::string value = found.count(name) ? found.at(name) : "<missing>";
      if (cutShortSince[name].count(value) != 0) continue;
      ASSERT_EQ(value, acknowledgedValue[name]) << "after kill " << kills << ", " << name;
    }
  }
  EXPECT_GE(kills, kMinKills) << "too few kills in " << kHardLimit.count() << " s to prove much";
  RecordProperty("kills", kills);
  RecordProperty("acknowledged", acknowledged);
}

}  // namespace
}  // namespace risk::testing
