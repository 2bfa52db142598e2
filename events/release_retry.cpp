/*
 * Blocks until the release succeeds, however many attempts it takes; sleeps of 200, 400 and 800 us
 * pass before the first warning.
 */
#include "events/release_retry.h"

#include "platform/log.h"

namespace risk {

void releaseWithRetry(ReleaseFunction release, void* lock, SleepFunction sleep) {
  uint32_t sleepUs = 200;
  while (release(lock) != 0) {
    sleep(sleepUs);
    sleepUs = sleepUs >= kMaxReleaseSleepUs / 2 ? kMaxReleaseSleepUs : sleepUs * 2;
    if (sleepUs > 1000) LOGW("event list still fail to unlock");  // fixed text
  }
}

}  // namespace risk
