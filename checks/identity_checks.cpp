#include <unistd.h>

#include <atomic>
#include <string>

#include "checks/check_coverage.h"
#include "checks/check_steps.h"
#include "checks/check_threads.h"
#include "checks/identity_checks.h"
#include "checks/instance_socket.h"
#include "checks/material_lines.h"
#include "events/report_queue.h"
#include "events/risk_event.h"
#include "hostapi/runtime_context.h"

namespace risk {
namespace {

constexpr uint32_t kCodeSecondaryUser = 3;

// CODE USER FEATURE: the Android user a vendor's dual-app feature runs its clones under. Work
// profiles, secondary and guest users, private spaces and secure folders use other users and
// are no dual-app feature.
constexpr char kDualAppUsers[] =
    // Xiaomi MIUI/HyperOS "Dual apps" (XSpace): XayahSuSuSu/Android-DataBackup#236,
    // yzddmr6/PrismSpace#9 ("UserInfo{999:XSpace}"), ukanth/afwall#574 (clone uid 99910050).
    // OnePlus "Parallel Apps": Tornaco/Thanox#52 (the clones' user id is 999).
    "3 999 dual apps (Xiaomi XSpace, OnePlus parallel apps)\n"
    // Samsung "Dual Messenger": abrignoni/ALEAPP#443 (/data/user/95), d4rken-org/sdmaid-se#1904
    // (/storage/emulated/95).
    "3 95 Samsung Dual Messenger\n";

// The listening socket and its name, handed from the identity thread to the socket thread it
// starts (once per process).
std::atomic<int> handedOverSocket{-1};
InstanceSocketName socketName;

void runInstanceSocketThread() {
  const UniqueFd listener(handedOverSocket.exchange(-1));
  if (listener) serveInstanceSocket(listener.get(), socketName);
}

void checkUser() {
  const uid_t uid = ::getuid();
  std::string feature;
  if (dualAppFeatureOf(uid, feature)) {
    reportEventf(EVENT_IDENTITY, kCodeSecondaryUser, "runs as uid %u of user %u, the user of %s",
                 static_cast<unsigned>(uid), static_cast<unsigned>(androidUserOf(uid)), feature.c_str());
  }
  recordCoverage(kUserCoverage, Coverage::Ran);
}

}  // namespace

bool dualAppFeatureOf(uid_t uid, std::string& feature) {
  const unsigned user = androidUserOf(uid);
  MaterialLines lines(kDualAppUsers);
  uint32_t code = 0;
  std::string_view entry;
  while (lines.next(code, entry)) {
    const size_t space = entry.find(' ');
    if (space == std::string_view::npos || entry.substr(0, space) != std::to_string(user)) continue;
    feature = std::string(entry.substr(space + 1));
    return true;
  }
  return false;
}

void runIdentityChecks() {
  checkUser();
  const std::string& packageName = runtimeContext().packageName;
  if (packageName.empty()) {
    recordCoverage(kInstanceSocketCoverage, Coverage::Unsupported, 0, "no package name");
    return;
  }
  nameInstanceSocket(packageName.c_str(), socketName);
  UniqueFd listener;
  if (takeInstanceSocket(socketName, listener) != InstanceRole::Listening) return;
  handedOverSocket.store(listener.release());
  if (!startCheckThread(&runInstanceSocketThread, CheckThreadKind::Watch)) ::close(handedOverSocket.exchange(-1));
}

}  // namespace risk
