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

// Short name of the first tool found among the listening local sockets, or "": asked of the
// kernel's socket diagnosis, else of /proc/net/unix, else of nothing; a source that refuses is
// not asked again.
std::string findScreenTool();

// The same test over the text of a local-socket table (the /proc/net/unix format).
std::string findScreenToolIn(const std::string& socketTable);

}  // namespace risk
