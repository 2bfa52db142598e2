#include "platform/net_interfaces.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace risk::platform {

int openInterfaceSocket() { return ::socket(AF_INET, SOCK_DGRAM, 0); }

int interfaceIoctl(int socket, unsigned long request, void* argument) {
  return ::ioctl(socket, request, argument);
}

int closeInterfaceSocket(int socket) { return ::close(socket); }

}  // namespace risk::platform
