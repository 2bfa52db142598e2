/*
 * Serves the store calls from three in-memory maps and records each call in counters and a
 * journal. One mutex covers maps, counters, journal and the persistence file; the public methods
 * take it, and the helpers ending in Locked rely on it being held. With a persistence path, a
 * change rewrites the whole file before the lock is released, so a later process can load what was
 * stored.
 */
#include "store/tests/fake_host_bridge.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace risk::testing {

FakeHostBridge::FakeHostBridge(std::string persistencePath)
    : persistencePath_(std::move(persistencePath)) {
  std::lock_guard<std::mutex> lock(mutex_);
  loadLocked();
}

void FakeHostBridge::storeWrite(HostStore store, const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++calls_[index(store)].writes;
  noteLocked('w', store);
  stores_[index(store)][name] = value;
  persistLocked();
}

void FakeHostBridge::storeRemove(HostStore store, const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++calls_[index(store)].removes;
  noteLocked('x', store);
  stores_[index(store)].erase(name);
  persistLocked();
}

std::string FakeHostBridge::storeRead(HostStore store, const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++calls_[index(store)].reads;
  noteLocked('r', store);
  // A lookup with find leaves the map alone; operator[] would add an empty entry that contents()
  // and the persisted file would then show.
  const auto& entries = stores_[index(store)];
  const auto found = entries.find(name);
  return found == entries.end() ? std::string() : found->second;
}

void FakeHostBridge::set(HostStore store, const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  stores_[index(store)][name] = value;
  persistLocked();
}

std::map<std::string, std::string> FakeHostBridge::contents(HostStore store) {
  std::lock_guard<std::mutex> lock(mutex_);
  return stores_[index(store)];
}

void FakeHostBridge::clearAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entries : stores_) entries.clear();
  persistLocked();
}

FakeHostBridge::Calls FakeHostBridge::calls(HostStore store) {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_[index(store)];
}

FakeHostBridge::Calls FakeHostBridge::totalCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  Calls total;
  for (const auto& each : calls_) {
    total.reads += each.reads;
    total.writes += each.writes;
    total.removes += each.removes;
  }
  return total;
}

std::vector<std::string> FakeHostBridge::journal() {
  std::lock_guard<std::mutex> lock(mutex_);
  return journal_;
}

void FakeHostBridge::noteLocked(char kind, HostStore store) {
  // The braces build a two-character text: 'w' with index 1 gives "wB".
  journal_.push_back({kind, static_cast<char>('A' + index(store))});
}

// One line per entry: store index, name, value, separated by spaces. The store hands over
// Base64 texts only, which hold no spaces or line breaks.
void FakeHostBridge::persistLocked() {
  if (persistencePath_.empty()) return;
  // Written aside and then renamed, so a process killed midway leaves the previous file whole. The
  // fixed temporary name relies on the lock to keep two rewrites apart.
  const std::string temporary = persistencePath_ + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (size_t store = 0; store < stores_.size(); ++store) {
      for (const auto& [name, value] : stores_[store]) out << store << ' ' << name << ' ' << value << '\n';
    }
  }
  // The block above has closed the stream by now, which flushes it; renaming earlier could expose
  // a partly written file.
  std::rename(temporary.c_str(), persistencePath_.c_str());
}

void FakeHostBridge::loadLocked() {
  if (persistencePath_.empty()) return;
  std::ifstream in(persistencePath_);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    size_t store = 0;
    std::string name;
    std::string value;
    // A line lacking a field, or with a store index of 3 or more, is skipped. An entry with an
    // empty value therefore does not survive a reload.
    if (fields >> store >> name >> value && store < stores_.size()) stores_[store][name] = value;
  }
}

}  // namespace risk::testing
