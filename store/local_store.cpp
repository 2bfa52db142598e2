#include "store/local_store.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "hostapi/host_bridge.h"
#include "store/host_store_codec.h"
#include "store/store_keys.h"
#include "store/store_site.h"

namespace risk {
namespace {

std::string entryOf(const json::Value& document, const std::string& packageName,
                    const std::string& name) {
  const auto package = document.find(packageName);
  if (package == document.end() || !package->is_object()) return {};
  const auto entry = package->find(name);
  if (entry == package->end() || !entry->is_string()) return {};
  return entry->get<std::string>();
}

// Edits a copy of the package's object and puts it back, so other names and packages stay.
// Removing the last name drops the package too; a package value that is not an object is replaced.
void setEntry(json::Value& document, const std::string& packageName, const std::string& name,
              const std::string& value) {
  json::Value inner = json::Value::object();
  const auto package = document.find(packageName);
  if (package != document.end() && package->is_object()) inner = *package;
  if (value.empty()) {
    inner.erase(name);
  } else {
    inner[name] = value;
  }
  if (inner.empty()) {
    document.erase(packageName);
  } else {
    document[packageName] = std::move(inner);
  }
}

constexpr HostStore kReadOrder[] = {HostStore::A, HostStore::B, HostStore::C};
constexpr HostStore kWriteOrder[] = {HostStore::C, HostStore::A, HostStore::B};

}  // namespace

std::string voteOnCandidates(const std::vector<std::string>& candidates) {
  std::map<std::string, int> counts;  // byte-wise order, so the first of a tie is the smallest
  for (const auto& candidate : candidates) {
    if (!candidate.empty()) ++counts[candidate];
  }
  std::string winner;
  int best = 0;
  for (const auto& [text, count] : counts) {
    // Strictly greater, so an equal count cannot displace an earlier text: the candidates b, a, b,
    // a give two votes each, and a wins.
    if (count > best) {
      best = count;
      winner = text;
    }
  }
  return winner;
}

namespace {

// One text per combination of values, empty for all-empty values; for one value the value itself,
// so that a vote over one name is the plain vote.
std::string combinationKey(const std::vector<std::string>& values) {
  if (values.size() == 1) return values[0];
  std::string key;
  bool empty = true;
  for (const std::string& value : values) {
    empty = empty && value.empty();
    // The length before each value keeps apart rows that would otherwise join to the same text:
    // (ab, c) gives 2:ab1:c, while (a, bc) gives 1:a2:bc.
    key.append(std::to_string(value.size())).append(1, ':').append(value);
  }
  return empty ? std::string() : key;
}

}  // namespace

std::vector<std::string> voteOnCopies(const std::vector<std::vector<std::string>>& copies, size_t width) {
  std::map<std::string, const std::vector<std::string>*> combinations;
  std::vector<std::string> keys;
  keys.reserve(copies.size());
  for (const auto& copy : copies) {
    keys.push_back(combinationKey(copy));
    combinations.emplace(keys.back(), &copy);
  }
  const std::string winner = voteOnCandidates(keys);
  // The result has one value per name even when nothing was found; getEntry relies on this when it
  // takes element 0.
  if (winner.empty()) return std::vector<std::string>(width);
  return *combinations.at(winner);
}

LocalStore::LocalStore()
    : files_{{kStoreFileInBaseDirectory, "cache/.cache_tmpXX.db", store_keys::kCacheFile,
              kStoreCipherXxtea},
             {kStoreFileInBaseDirectory, "databases/.android.db", store_keys::kDatabaseFile,
              kStoreCipherRc4}} {}

LocalStore::~LocalStore() = default;

std::string LocalStore::getEntry(const char* name) {
  if (name == nullptr) return {};
  return getEntry(std::string(name));
}

void LocalStore::putEntry(const char* name, const std::string& value) {
  if (name == nullptr) return;
  putEntry(std::string(name), value);
}

std::string LocalStore::getEntry(const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    followOtherProcessesLocked();
    const std::string& key = cacheKeyLocked(name);
    if (const auto hit = cache_.find(key); hit != cache_.end()) return hit->second;
  }
  return getEntries({name})[0];
}

std::vector<std::string> LocalStore::getEntries(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(mutex_);
  followOtherProcessesLocked();
  std::vector<std::string> values;
  values.reserve(names.size());
  for (const std::string& name : names) {
    const auto hit = cache_.find(cacheKeyLocked(name));
    if (hit == cache_.end()) break;
    values.push_back(hit->second);
  }
  if (values.size() == names.size()) return values;
  const ProcessTurns::Turn turn(turns_, false);
  followOtherProcessesLocked();
  values = chooseLocked(copiesLocked(packageName_, names), names.size());
  for (size_t i = 0; i < names.size(); ++i) cache_[cacheKeyLocked(names[i])] = values[i];
  return values;
}

void LocalStore::putEntry(const std::string& name, const std::string& value) {
  putEntries({{name, value}});
}

void LocalStore::putEntries(const Entries& entries) {
  std::lock_guard<std::mutex> lock(mutex_);
  followOtherProcessesLocked();
  bool changed = false;
  for (const auto& [name, value] : entries) {
    const std::string& key = cacheKeyLocked(name);
    if (const auto hit = cache_.find(key); hit != cache_.end() && hit->second == value) continue;
    cache_[key] = value;
    changed = true;
  }
  // All of them, unchanged ones too: a copy whose value differed from the cache (damaged, or
  // cut short) would otherwise pair its own value with the new ones.
  if (!changed) return;
  const ProcessTurns::Turn turn(turns_, true);
  writeInTurnLocked(entries);
}

std::string LocalStore::getOrCreateEntry(const std::string& name, const std::function<std::string()>& make) {
  std::lock_guard<std::mutex> lock(mutex_);
  followOtherProcessesLocked();
  if (const auto hit = cache_.find(cacheKeyLocked(name)); hit != cache_.end() && !hit->second.empty()) {
    return hit->second;
  }
  const ProcessTurns::Turn turn(turns_, true);
  followOtherProcessesLocked();
  std::string value;
  if (const auto hit = cache_.find(cacheKeyLocked(name)); hit != cache_.end()) {
    value = hit->second;
  } else {
    value = chooseLocked(copiesLocked(packageName_, {name}), 1)[0];
    cache_[cacheKeyLocked(name)] = value;
  }
  if (!value.empty()) return value;
  value = make();
  if (!value.empty()) writeInTurnLocked({{name, value}});
  return value;
}

uint64_t LocalStore::generation() {
  // Once the turn file was tried its counter stays, and every write of every process bumps it.
  if (turnsSettled_.load(std::memory_order_acquire)) return turns_.generation() * 2 + 1;
  std::lock_guard<std::mutex> lock(mutex_);
  followOtherProcessesLocked();
  // Before, it counts this process's writes: told apart from the file's counter, since the
  // cache is emptied when the file is tried.
  return turns_.generation() * 2 + (turns_.attachTried() ? 1 : 0);
}

void LocalStore::followOtherProcessesLocked() {
  if (!turns_.attachTried()) {
    const std::string directory = baseDirectory();
    if (!directory.empty()) {
      turns_.attach(directory);
      // Values read before the files could be reached came from the host stores alone.
      cache_.clear();
      cacheGeneration_ = turns_.generation();
      turnsSettled_.store(true, std::memory_order_release);
    }
  }
  const uint64_t generation = turns_.generation();
  if (generation == cacheGeneration_) return;
  cache_.clear();
  cacheGeneration_ = generation;
  othersWrote_ = true;
}

std::vector<std::string> LocalStore::chooseLocked(const std::vector<std::vector<std::string>>& copies,
                                                  size_t width) {
  const size_t fileCopies = copies.size() - std::size(kReadOrder);
  if (othersWrote_ && fileCopies == 2 && copies[0] == copies[1] &&
      std::any_of(copies[0].begin(), copies[0].end(), [](const std::string& value) { return !value.empty(); })) {
    return copies[0];
  }
  return voteOnCopies(copies, width);
}

void LocalStore::writeInTurnLocked(const Entries& entries) {
  followOtherProcessesLocked();  // another process may have written while this one waited
  // Moved before the write: a process that dies half-way through it still tells the others.
  // They read again only once this turn has ended.
  cacheGeneration_ = turns_.bump();
  writeFilesLocked(packageName_, entries);
  writeHostStoresLocked(packageName_, entries);
  for (const auto& [name, value] : entries) cache_[cacheKeyLocked(name)] = value;
}

// Package name, "-", entry name.
const std::string& LocalStore::cacheKeyLocked(const std::string& name) {
  // Also refreshes packageName_, which getEntries and putEntries pass on after their loops; they
  // must call this method first.
  copyStorePackageName(packageName_);
  key_.assign(packageName_).append(1, '-').append(name);
  return key_;
}

std::vector<std::vector<std::string>> LocalStore::copiesLocked(const std::string& packageName,
                                                               const std::vector<std::string>& names) {
  std::vector<std::vector<std::string>> copies;
  for (const auto& file : files_) {
    if (file.kind != kStoreFileInBaseDirectory) continue;
    const std::string directory = baseDirectory();
    // Without a base directory the file adds no row, and the vote runs over the remaining copies.
    if (directory.empty()) continue;
    const json::Value document = loadStoreDocument(directory, file);
    std::vector<std::string>& copy = copies.emplace_back();
    for (const std::string& name : names) copy.push_back(entryOf(document, packageName, name));
  }
  HostBridge& host = hostBridge();
  for (const HostStore store : kReadOrder) {
    std::vector<std::string>& copy = copies.emplace_back();
    for (const std::string& name : names) {
      copy.push_back(decodeHostValue(store, host.storeRead(store, encodeHostEntryName(store, packageName, name))));
    }
  }
  return copies;
}

void LocalStore::writeFilesLocked(const std::string& packageName, const Entries& entries) {
  for (const auto& file : files_) {
    if (file.kind != kStoreFileInBaseDirectory) continue;
    const std::string directory = baseDirectory();
    if (directory.empty()) continue;
    json::Value document = loadStoreDocument(directory, file);
    // The entries are applied in order, so the last of a repeated name wins. A file that did not
    // decode starts as an empty object and is written anew with these entries alone.
    for (const auto& [name, value] : entries) setEntry(document, packageName, name, value);
    saveStoreDocument(directory, file, document);
  }
}

void LocalStore::writeHostStoresLocked(const std::string& packageName, const Entries& entries) {
  HostBridge& host = hostBridge();
  for (const HostStore store : kWriteOrder) {
    for (const auto& [name, value] : entries) {
      const std::string encodedName = encodeHostEntryName(store, packageName, name);
      if (value.empty()) {
        host.storeRemove(store, encodedName);
      } else {
        host.storeWrite(store, encodedName, encodeHostValue(store, value));
      }
    }
  }
}

}  // namespace risk
