#pragma once
// The screen-control check: a screen-mirroring or remote-control tool running on the device,
// seen by the local sockets it listens on.
#include <cstddef>
#include <string>

namespace risk {

struct ScreenToolSocket {
  const char* namePrefix;  // abstract socket names start with '@'
  const char* shortName;
};

struct ScreenToolTable {
  const ScreenToolSocket* entries;
  size_t count;
};

// The material: the sockets of the known tools.
ScreenToolTable screenToolSockets();

// Short name of the first tool found in the local-socket table, or "".
std::string findScreenTool();

// The same test over the text of a local-socket table (the /proc/net/unix format).
std::string findScreenToolIn(const std::string& socketTable);

}  // namespace risk
