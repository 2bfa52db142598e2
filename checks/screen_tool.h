#pragma once
// The screen-control check: a screen-mirroring or remote-control tool running on the device,
// seen by the local sockets it listens on.
#include <string>

namespace risk {

// Short name of the first tool found in the local-socket table, or "".
std::string findScreenTool();

// The same test over the text of a local-socket table (the /proc/net/unix format).
std::string findScreenToolIn(const std::string& socketTable);

}  // namespace risk
