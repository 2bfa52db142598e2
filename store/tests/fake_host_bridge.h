#pragma once
// A host bridge whose three stores live in memory, optionally mirrored to a file so that a
// later process sees them. Counts the store calls it receives.
#include <array>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hostapi/host_bridge.h"
#include "hostapi/silent_host_bridge.h"

namespace risk::testing {

class FakeHostBridge : public SilentHostBridge {
 public:
  // With a path, the stores are loaded from it now and rewritten to it after every change.
  explicit FakeHostBridge(std::string persistencePath = {});


  void storeWrite(HostStore store, const std::string& name, const std::string& value) override;
  void storeRemove(HostStore store, const std::string& name) override;
  std::string storeRead(HostStore store, const std::string& name) override;

  // Direct access for arranging and inspecting copies; not counted.
  void set(HostStore store, const std::string& name, const std::string& value);
  std::map<std::string, std::string> contents(HostStore store);
  void clearAll();

  struct Calls {
    int reads = 0;
    int writes = 0;
    int removes = 0;
  };
  Calls calls(HostStore store);
  Calls totalCalls();
  // Every counted call in the order received, as "<r|w|x><A|B|C>" (read, write, remove).
  std::vector<std::string> journal();

 private:
  static size_t index(HostStore store) { return static_cast<size_t>(store); }
  void persistLocked();
  void loadLocked();
  void noteLocked(char kind, HostStore store);

  std::string persistencePath_;
  std::mutex mutex_;
  std::array<std::map<std::string, std::string>, 3> stores_;
  std::array<Calls, 3> calls_{};
  std::vector<std::string> journal_;
};

}  // namespace risk::testing
