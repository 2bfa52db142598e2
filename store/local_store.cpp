#include "store/local_store.h"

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
    if (count > best) {
      best = count;
      winner = text;
    }
  }
  return winner;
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
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string& key = cacheKeyLocked(name);
  if (const auto hit = cache_.find(key); hit != cache_.end()) return hit->second;
  std::string result = voteOnCandidates(candidatesLocked(packageName_, name));
  cache_[key] = result;
  return result;
}

void LocalStore::putEntry(const std::string& name, const std::string& value) {
  putEntries({{name, value}});
}

void LocalStore::putEntries(const Entries& entries) {
  std::lock_guard<std::mutex> lock(mutex_);
  Entries changed;
  for (const auto& [name, value] : entries) {
    const std::string& key = cacheKeyLocked(name);
    if (const auto hit = cache_.find(key); hit != cache_.end() && hit->second == value) continue;
    cache_[key] = value;
    changed.emplace_back(name, value);
  }
  if (changed.empty()) return;
  writeFilesLocked(packageName_, changed);
  writeHostStoresLocked(packageName_, changed);
}

// Package name, "-", entry name.
const std::string& LocalStore::cacheKeyLocked(const std::string& name) {
  copyStorePackageName(packageName_);
  key_.assign(packageName_).append(1, '-').append(name);
  return key_;
}

std::vector<std::string> LocalStore::candidatesLocked(const std::string& packageName,
                                                      const std::string& name) {
  std::vector<std::string> candidates;
  for (const auto& file : files_) {
    if (file.kind != kStoreFileInBaseDirectory) continue;
    const std::string directory = baseDirectory();
    if (directory.empty()) continue;
    candidates.push_back(entryOf(loadStoreDocument(directory, file), packageName, name));
  }
  HostBridge& host = hostBridge();
  for (const HostStore store : kReadOrder) {
    const std::string text = host.storeRead(store, encodeHostEntryName(store, packageName, name));
    candidates.push_back(decodeHostValue(store, text));
  }
  return candidates;
}

void LocalStore::writeFilesLocked(const std::string& packageName, const Entries& entries) {
  for (const auto& file : files_) {
    if (file.kind != kStoreFileInBaseDirectory) continue;
    const std::string directory = baseDirectory();
    if (directory.empty()) continue;
    json::Value document = loadStoreDocument(directory, file);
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
