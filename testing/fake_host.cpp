/*
 * Keeps the fake host's three stores in memory, with an optional copy on disk. Calls that come
 * through the bridge are counted and journalled; the direct ones that tests use to arrange or
 * inspect data are not. Both kinds work on the same maps under one mutex, and with a path set a
 * change rewrites the whole file before the mutex is released.
 */
#include "testing/fake_host.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace risk::testing {

FakeHost::FakeHost(std::string persistencePath) : persistencePath_(std::move(persistencePath)) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    loadStoresLocked();
  }
  // Installed last, with the lock released, so that the first caller through the bridge finds the
  // saved entries already loaded.
  installHostBridge(this);
}

void FakeHost::storeWrite(HostStore store, const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++storeCalls_[index(store)].writes;
  // The braces build a two-character string from a list of chars: a write to the store with index
  // 1 is recorded as "wB".
  journal_.push_back({'w', static_cast<char>('A' + index(store))});
  stores_[index(store)][name] = value;
  persistStoresLocked();
}

void FakeHost::storeRemove(HostStore store, const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++storeCalls_[index(store)].removes;
  journal_.push_back({'x', static_cast<char>('A' + index(store))});
  stores_[index(store)].erase(name);
  persistStoresLocked();
}

std::string FakeHost::storeRead(HostStore store, const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++storeCalls_[index(store)].reads;
  journal_.push_back({'r', static_cast<char>('A' + index(store))});
  const auto& entries = stores_[index(store)];
  const auto found = entries.find(name);
  // A missing name and a stored empty value read alike.
  return found == entries.end() ? std::string() : found->second;
}

void FakeHost::set(HostStore store, const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  stores_[index(store)][name] = value;
  persistStoresLocked();
}

std::map<std::string, std::string> FakeHost::contents(HostStore store) {
  std::lock_guard<std::mutex> lock(mutex_);
  return stores_[index(store)];
}

void FakeHost::clearAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entries : stores_) entries.clear();
  persistStoresLocked();
}

FakeHost::Calls FakeHost::calls(HostStore store) {
  std::lock_guard<std::mutex> lock(mutex_);
  return storeCalls_[index(store)];
}

FakeHost::Calls FakeHost::totalCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  Calls total;
  for (const auto& each : storeCalls_) {
    total.reads += each.reads;
    total.writes += each.writes;
    total.removes += each.removes;
  }
  return total;
}

std::vector<std::string> FakeHost::journal() {
  std::lock_guard<std::mutex> lock(mutex_);
  return journal_;
}

// One line per entry: store index, name, value, separated by spaces. The store hands over
// Base64 texts only, which hold no spaces or line breaks.
void FakeHost::persistStoresLocked() {
  if (persistencePath_.empty()) return;
  const std::string temporary = persistencePath_ + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (size_t store = 0; store < stores_.size(); ++store) {
      for (const auto& [name, value] : stores_[store]) out << store << ' ' << name << ' ' << value << '\n';
    }
  }
  // Renamed only after the inner block has closed the stream, so a process opening the path does
  // not meet a file still being written.
  std::rename(temporary.c_str(), persistencePath_.c_str());
}

void FakeHost::loadStoresLocked() {
  if (persistencePath_.empty()) return;
  std::ifstream in(persistencePath_);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    size_t store = 0;
    std::string name;
    std::string value;
    // All three fields must parse and the index must be 0 to 2, else the line is skipped: "1 k
    // dg==" sets k in the second store, "1 k" sets nothing.
    if (fields >> store >> name >> value && store < stores_.size()) stores_[store][name] = value;
  }
}

}  // namespace risk::testing
