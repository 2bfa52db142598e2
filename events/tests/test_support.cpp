#include "events/tests/test_support.h"

namespace risk::test {
namespace {

thread_local bool attached = false;

}  // namespace

std::atomic<int> AttachCountingHost::attaches_{0};
std::atomic<int> AttachCountingHost::detaches_{0};

bool AttachCountingHost::attachThread(bool& attachedHere) {
  attachedHere = !attached;
  if (attachedHere) {
    ++attaches_;
    attached = true;
  }
  return true;
}

void AttachCountingHost::detachThread() {
  ++detaches_;
  attached = false;
}

}  // namespace risk::test
