#include "host/native_entry.h"

#include <string>
#include <utility>
#include <vector>

#include "host/host_class.h"
#include "host/natives.h"
#include "hostapi/privacy_flags.h"
#include "host/tests/jvm/test_jvm.h"
#include "testing/log_recorder.h"

namespace risk {
namespace {

class NativeEntryJvmTest : public test::JvmTest {};

// The test JVM has no host class: loading registers nothing, silently, and leaves no exception.
TEST_F(NativeEntryJvmTest, MissingHostClassIsSkippedSilently) {
  std::vector<std::string> messages;
  {
    testing::LogRecorder log;
    EXPECT_EQ(onLibraryLoad(test::testJvm()), JNI_VERSION_1_6);
    messages = testing::LogRecorder::messages();
  }
  EXPECT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(hostClass(), probe_) << "no global reference was made";
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0].rfind("Risk v7_6_3r_6b0034a9 arm64-v8a/", 0), 0u) << messages[0];
  for (size_t i = 1; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i], "we are in libhoudini or libndk_translate");
  }
}

// Each native is registered on its own: the ones the class lacks or declares differently fail
// alone, and the rest work.
TEST_F(NativeEntryJvmTest, FailedRegistrationsLeaveTheOthersInPlace) {
  jclass partial = findClass("risk/hosttest/PartialHost");
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(registerNatives(env_, partial), 3);
  EXPECT_FALSE(env_->ExceptionCheck());

  env_->CallStaticVoidMethod(partial, env_->GetStaticMethodID(partial, "e63ee40", "(J)V"), jlong{0x50});
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(privacyFlags(), 0x50u);
  jmethodID granted = env_->GetStaticMethodID(partial, "ec77e8b", "(J)Z");
  for (auto [mask, expected] : {std::pair<jlong, bool>{0x10, true}, {0x0F, false}, {0, false}}) {
    EXPECT_EQ(env_->CallStaticBooleanMethod(partial, granted, mask) == JNI_TRUE, expected) << mask;
    ASSERT_FALSE(env_->ExceptionCheck());
  }
  setPrivacyFlags(0);

  // The native with the library's signature missing stays unbound.
  env_->CallStaticBooleanMethod(partial, env_->GetStaticMethodID(partial, "e922a9b", "(JLjava/lang/String;)Z"),
                                jlong{0}, nullptr);
  EXPECT_TRUE(env_->ExceptionCheck()) << "UnsatisfiedLinkError expected";
  env_->ExceptionClear();
  env_->DeleteLocalRef(partial);
}

}  // namespace
}  // namespace risk
