#include "host/native_entry.h"

#include <string>
#include <vector>

#include "host/host_class.h"
#include "host/tests/test_jvm.h"
#include "platform/log_capture.h"

namespace risk {
namespace {

std::vector<std::string> messages;
void keepMessages(platform::LogPriority, const char* message) { messages.emplace_back(message); }

class NativeEntryJvmTest : public test::JvmTest {};

// The test JVM has no host class: loading registers nothing, silently, and leaves no exception.
TEST_F(NativeEntryJvmTest, MissingHostClassIsSkippedSilently) {
  messages.clear();
  platform::setLogObserver(keepMessages);
  EXPECT_EQ(onLibraryLoad(test::testJvm()), JNI_VERSION_1_6);
  platform::setLogObserver(nullptr);
  EXPECT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(hostClass(), probe_) << "no global reference was made";
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0].rfind("Risk v7_6_3r_6b0034a9 arm64-v8a/", 0), 0u) << messages[0];
  for (size_t i = 1; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i], "we are in libhoudini or libndk_translate");
  }
}

}  // namespace
}  // namespace risk
