#pragma once
// Small named values kept across restarts in five redundant copies: two enciphered files under
// `baseDirectory` and host stores A, B and C. A read takes the value most copies hold. Processes
// that share the directory take turns with the files and see one another's writes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/types.h"
#include "store/process_turns.h"
#include "store/store_file.h"

namespace risk {

class LocalStore {
 public:
  LocalStore();
  ~LocalStore();
  LocalStore(const LocalStore&) = delete;
  LocalStore& operator=(const LocalStore&) = delete;

  // The value of the name, "" when stored nowhere. A null name gives "".
  std::string getEntry(const char* name);
  std::string getEntry(const std::string& name);
  // Values written together (a token and its time), voted on as one: the answer is a
  // combination that one copy holds, never the newer half of one write with the older half of
  // another, which independent votes can give when several writes were cut short.
  std::vector<std::string> getEntries(const std::vector<std::string>& names);
  // Writes the value to every copy; the empty value removes the name. A null name does nothing.
  void putEntry(const char* name, const std::string& value);
  void putEntry(const std::string& name, const std::string& value);
  // Writes several values as one change: each file is replaced once with all of them, so it
  // holds all the old values or all the new ones; each host store then gets them one by one,
  // in the order given. When the cache already holds every value nothing is written; when any
  // value changes, all of them are, so that every copy holds the whole set.
  void putEntries(const std::vector<std::pair<std::string, std::string>>& entries);

  // The stored value of the name; when there is none, `make`'s value, stored first. Read and
  // write are one turn of every process sharing the data directory, so only one of them makes
  // it. An empty made value stores nothing.
  std::string getOrCreateEntry(const std::string& name, const std::function<std::string()>& make);

  // Changes with every write of any process sharing the data directory (this one's included):
  // what was read from the store is still what it holds while the generation is unchanged.
  uint64_t generation();

  const std::vector<StoreFile>& files() const { return files_; }

 private:
  // Attaches the turn file once the data directory is known and empties the cache when another
  // process wrote since the cache was filled.
  void followOtherProcessesLocked();
  // The vote over the copies, but after another process wrote, two files that agree.
  std::vector<std::string> chooseLocked(const std::vector<std::vector<std::string>>& copies, size_t width);
  // In an exclusive turn: tells the other processes, writes every copy, notes the values in the
  // cache.
  const std::string& cacheKeyLocked(const std::string& name);
  // Each copy's values of the names: the files', then host stores A, B and C.
  std::vector<std::vector<std::string>> copiesLocked(const std::string& packageName,
                                                     const std::vector<std::string>& names);
  using Entries = std::vector<std::pair<std::string, std::string>>;
  void writeInTurnLocked(const Entries& entries);
  void writeFilesLocked(const std::string& packageName, const Entries& entries);
  void writeHostStoresLocked(const std::string& packageName, const Entries& entries);

  std::vector<StoreFile> files_;
  StringMap cache_;  // package name "-" entry name -> last value read or written
  std::mutex mutex_;
  ProcessTurns turns_;
  uint64_t cacheGeneration_ = 0;  // the generation the cache reflects
  std::atomic<bool> turnsSettled_{false};  // the turn file was tried; its counter read lock-free
  // Each process keeps its own view of the host stores, which does not follow the writes of
  // others: once another process wrote, its host copies may be outdated.
  bool othersWrote_ = false;
  // Kept across calls (under mutex_), so that a cached read allocates nothing of its own.
  std::string packageName_;
  std::string key_;
};

// The value held by the most candidates, the empty ones left out; ties go to the one that
// sorts first byte-wise. "" when every candidate is empty.
std::string voteOnCandidates(const std::vector<std::string>& candidates);

// The same over copies of several values: the combination most copies hold, a copy whose
// values are all empty left out; `width` values, all empty when every copy is.
std::vector<std::string> voteOnCopies(const std::vector<std::vector<std::string>>& copies, size_t width);

}  // namespace risk
