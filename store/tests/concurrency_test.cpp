/*
 * Runs writer threads on one shared LocalStore while reader threads make a new LocalStore for each
 * read, then checks what the copies hold. A value ends in "@" and its own name, so a read can be
 * judged at any moment without knowing which round it comes from. Mismatches during the run go
 * into an atomic counter; the exact last values are compared after the threads are joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "store/tests/store_fixture.h"

namespace risk::testing {
namespace {

constexpr int kWriters = 4;
constexpr int kNamesPerWriter = 4;
constexpr int kWritesPerWriter = 40;
constexpr int kReaders = 4;
constexpr int kReadsPerReader = 60;

std::string nameOf(int writer, int slot) { return "w" + std::to_string(writer) + "s" + std::to_string(slot); }
std::string valueOf(const std::string& name, int round) { return std::to_string(round) + "@" + name; }
// For name "w1s2", "7@w1s2" passes: its 6 characters exceed 4 + 1, and the text from position 1 is
// "@w1s2". The size test comes first because the subtraction would wrap on a shorter value, such
// as the empty one.
bool writtenFor(const std::string& value, const std::string& name) {
  return value.size() > name.size() + 1 && value.compare(value.size() - name.size() - 1, std::string::npos, "@" + name) == 0;
}

using StoreConcurrencyTest = StoreFixture;

// Each name has one writer, so its last write is known; every thread reads every name.
TEST_F(StoreConcurrencyTest, ReadsSeeWrittenValuesAndLastWriteWins) {
  LocalStore shared;
  // Round 0 gives each name a value before any thread starts; a read of a name stored nowhere
  // would count as bad.
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int slot = 0; slot < kNamesPerWriter; ++slot) shared.putEntry(nameOf(writer, slot), valueOf(nameOf(writer, slot), 0));
  }
  std::atomic<int> badReads{0};
  // Needs no lock: each writer fills its own range of four elements, and the main thread reads
  // them after the join.
  std::vector<std::string> lastWrites(kWriters * kNamesPerWriter);
  std::vector<std::thread> threads;
  for (int writer = 0; writer < kWriters; ++writer) {
    threads.emplace_back([&, writer] {
      std::mt19937 random(writer);
      for (int round = 1; round <= kWritesPerWriter; ++round) {
        const int slot = static_cast<int>(random() % kNamesPerWriter);
        const std::string name = nameOf(writer, slot);
        const std::string value = valueOf(name, round);
        shared.putEntry(name, value);
        lastWrites[writer * kNamesPerWriter + slot] = value;
        const std::string other = nameOf(static_cast<int>(random() % kWriters), slot);
        if (!writtenFor(shared.getEntry(other), other)) ++badReads;
      }
    });
  }
  // Readers with stores of their own go to the files and host stores while the writes run.
  for (int reader = 0; reader < kReaders; ++reader) {
    threads.emplace_back([&, reader] {
      std::mt19937 random(100 + reader);
      for (int i = 0; i < kReadsPerReader; ++i) {
        const std::string name = nameOf(static_cast<int>(random() % kWriters), static_cast<int>(random() % kNamesPerWriter));
        LocalStore freshProcess;
        if (!writtenFor(freshProcess.getEntry(name), name)) ++badReads;
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(badReads.load(), 0);
  LocalStore after;
  const json::Value cacheDocument = document(0)[kPackage];
  const json::Value databaseDocument = document(1)[kPackage];
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int slot = 0; slot < kNamesPerWriter; ++slot) {
      const std::string name = nameOf(writer, slot);
      std::string expected = lastWrites[writer * kNamesPerWriter + slot];
      // The random draw may never have picked this slot, and then the seeded round 0 is still the
      // last write.
      if (expected.empty()) expected = valueOf(name, 0);
      EXPECT_EQ(after.getEntry(name), expected);
      // A file holds all names in one document, so a save based on a document loaded before
      // another thread's save would drop that thread's entry.
      EXPECT_EQ(cacheDocument.value(name, ""), expected) << "cache file lost an update of " << name;
      EXPECT_EQ(databaseDocument.value(name, ""), expected) << "database file lost an update of " << name;
      for (const HostStore store : kAllHostStores) EXPECT_EQ(hostEntry(store, name), expected);
    }
  }
}

}  // namespace
}  // namespace risk::testing
