#include <unistd.h>

#include <atomic>
#include <string>

#include "checks/check_steps.h"
#include "checks/check_threads.h"
#include "checks/instance_socket.h"
#include "events/report_queue.h"
#include "events/risk_event.h"
#include "hostapi/runtime_context.h"
#include "platform/syscall.h"

namespace risk {
namespace {

constexpr uint32_t kCodeSecondaryUser = 3;
// Android gives each user a range of 100000 uids; user 0 is the device's owner.
constexpr uid_t kUidsPerUser = 100000;

// The listening socket and its name, handed from the identity thread to the socket thread it
// starts (once per process).
std::atomic<int> handedOverSocket{-1};
InstanceSocketName socketName;
// The listening socket while its thread serves it; -1 before it is closed.
std::atomic<int> servedSocket{-1};

void runInstanceSocketThread() {
  const UniqueFd listener(handedOverSocket.exchange(-1), &sys::close);
  if (!listener) return;
  servedSocket.store(listener.get());
  serveInstanceSocket(listener.get(), socketName);
  servedSocket.store(-1);
}

void checkUser() {
  const uid_t uid = ::getuid();
  if (uid / kUidsPerUser > 0) {
    reportEventf(EVENT_IDENTITY, kCodeSecondaryUser, "runs as uid %u of user %u", static_cast<unsigned>(uid),
                 static_cast<unsigned>(uid / kUidsPerUser));
  }
}

}  // namespace

void runIdentityChecks() {
  checkUser();
  const std::string& packageName = runtimeContext().packageName;
  if (packageName.empty()) return;
  nameInstanceSocket(packageName.c_str(), socketName);
  UniqueFd listener;
  if (takeInstanceSocket(socketName, listener) != InstanceRole::Listening) return;
  handedOverSocket.store(listener.release());
  if (!startCheckThread(&runInstanceSocketThread, CheckThreadKind::Watch)) sys::close(handedOverSocket.exchange(-1));
}

void closeInstanceSocketInForkedChild() {
  for (std::atomic<int>* socket : {&handedOverSocket, &servedSocket}) {
    const int fd = socket->exchange(-1);
    if (fd >= 0) sys::close(fd);
  }
}

}  // namespace risk
