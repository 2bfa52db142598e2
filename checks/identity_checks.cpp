#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include "checks/check_steps.h"
#include "checks/check_threads.h"
#include "checks/instance_socket.h"
#include "events/report_queue.h"
#include "events/risk_event.h"
#include "hostapi/runtime_context.h"

namespace risk {
namespace {

constexpr uint32_t kCodeSecondaryUser = 3;
// Android gives each user a range of 100000 uids; user 0 is the device's owner.
constexpr uid_t kUidsPerUser = 100000;

// The listening socket, handed from the identity thread to the socket thread it starts.
struct Listener {
  UniqueFd socket;
  std::string name;
};
std::atomic<Listener*> handedOver{nullptr};

void runInstanceSocketThread() {
  const std::unique_ptr<Listener> listener(handedOver.exchange(nullptr));
  if (listener) serveInstanceSocket(listener->socket.get(), listener->name);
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
  auto listener = std::make_unique<Listener>();
  listener->name = instanceSocketName(packageName);
  if (takeInstanceSocket(listener->name, listener->socket) != InstanceRole::Listening) return;
  handedOver.store(listener.release());
  if (!startCheckThread(&runInstanceSocketThread, CheckThreadKind::Watch)) delete handedOver.exchange(nullptr);
}

}  // namespace risk
