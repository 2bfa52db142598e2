#pragma once
// Abstract Unix socket names as a peer writes them, for the tests: written out here rather than
// taken from the instance socket's own code, which the identity tests check.
#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace risk::testing {

// The address of `name` (at most 107 bytes) in the abstract namespace, and its length.
inline socklen_t abstractAddress(const std::string& name, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

}  // namespace risk::testing
