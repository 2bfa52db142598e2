#pragma once
// Keeps the calling thread attached to the host for a scope, so that several host calls in a
// row (a report pass, an event delivery) share one attachment instead of one each.
#include "hostapi/host_bridge.h"

namespace risk {

class HostAttachment {
 public:
  HostAttachment() : bridge_(hostBridge()), attached_(bridge_.attachThread(attachedHere_)) {}
  ~HostAttachment() {
    if (attachedHere_) bridge_.detachThread();
  }
  HostAttachment(const HostAttachment&) = delete;
  HostAttachment& operator=(const HostAttachment&) = delete;

  // False when no host could be reached.
  explicit operator bool() const { return attached_; }

 private:
  HostBridge& bridge_;
  bool attachedHere_ = false;
  bool attached_;
};

}  // namespace risk
