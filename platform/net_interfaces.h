#pragma once
// The interface-request ioctls of an IPv4 datagram socket (SIOCGIFCONF, SIOCGIFFLAGS,
// SIOCGIFHWADDR), so that the interface table can be fixed in tests.
namespace risk::platform {

// An AF_INET datagram socket; -1 with errno on failure.
int openInterfaceSocket();
// ioctl() on that socket: 0 on success, -1 with errno.
int interfaceIoctl(int socket, unsigned long request, void* argument);
int closeInterfaceSocket(int socket);

}  // namespace risk::platform
