// JniEnvScope and the load entry against a fake VM whose answers each case chooses.
#include <optional>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/jni_env_scope.h"
#include "host/native_entry.h"
#include "testing/log_recorder.h"
#include "platform/system.h"

namespace risk {
namespace {

struct FakeVm {
  jint getEnvResult = JNI_OK;
  jint attachResult = JNI_OK;
  int attaches = 0;
  int detaches = 0;
};

FakeVm* current = nullptr;
JNIEnv* const kFakeEnv = reinterpret_cast<JNIEnv*>(0x1000);

jint JNICALL fakeGetEnv(JavaVM*, void** env, jint) {
  *env = current->getEnvResult == JNI_OK ? kFakeEnv : nullptr;
  return current->getEnvResult;
}
jint JNICALL fakeAttach(JavaVM*, void** env, void*) {
  ++current->attaches;
  *env = current->attachResult == JNI_OK ? kFakeEnv : nullptr;
  return current->attachResult;
}
jint JNICALL fakeDetach(JavaVM*) {
  ++current->detaches;
  return JNI_OK;
}

class FakeVmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    functions_.GetEnv = fakeGetEnv;
    functions_.AttachCurrentThreadAsDaemon = fakeAttach;
    functions_.DetachCurrentThread = fakeDetach;
    vm_.functions = &functions_;
    current = &fake_;
    log_.emplace();
    JniEnvScope::setJavaVm(&vm_);
  }
  void TearDown() override {
    JniEnvScope::setJavaVm(nullptr);
    log_.reset();
    current = nullptr;
  }

  static std::vector<std::pair<platform::LogPriority, std::string>> logged() {
    return testing::LogRecorder::entries();
  }

  std::optional<testing::LogRecorder> log_;
  JNIInvokeInterface_ functions_{};
  JavaVM vm_{};
  FakeVm fake_;
};

using Log = std::vector<std::pair<platform::LogPriority, std::string>>;
constexpr auto kError = platform::LogPriority::Error;
constexpr auto kWarn = platform::LogPriority::Warn;
constexpr auto kInfo = platform::LogPriority::Info;

TEST_F(FakeVmTest, ScopeOutcomes) {
  struct Case {
    const char* what;
    jint getEnv;
    jint attach;
    bool hasEnv;
    int attaches;
    int detaches;
    Log log;
  } cases[] = {
      {"attached thread", JNI_OK, JNI_OK, true, 0, 0, {}},
      {"detached thread attaches and detaches", JNI_EDETACHED, JNI_OK, true, 1, 1, {}},
      {"attach fails", JNI_EDETACHED, JNI_ERR, false, 1, 0, {{kError, "fail AttachCurrentThread"}}},
      {"unsupported version", JNI_EVERSION, JNI_OK, false, 0, 0,
       {{kError, "The current process not support JNI_VERSION_1_6"}}},
      {"any other answer", JNI_ERR, JNI_OK, false, 0, 0, {{kError, "The current process not support JNI_VERSION_1_6"}}},
  };
  for (const Case& c : cases) {
    fake_ = FakeVm{c.getEnv, c.attach};
    testing::LogRecorder::clear();
    {
      JniEnvScope scope;
      EXPECT_EQ(scope.env() != nullptr, c.hasEnv) << c.what;
      EXPECT_EQ(fake_.detaches, 0) << c.what << ": detached while the scope lives";
    }
    EXPECT_EQ(fake_.attaches, c.attaches) << c.what;
    EXPECT_EQ(fake_.detaches, c.detaches) << c.what;
    EXPECT_EQ(logged(), c.log) << c.what;
  }
}

TEST_F(FakeVmTest, RunWithEnvGivesTheFallbackWithoutEnvironment) {
  fake_ = FakeVm{JNI_EDETACHED, JNI_ERR};
  EXPECT_EQ(runWithEnv([](JNIEnv*) { return std::string("ran"); }, std::string("none")), "none");
  fake_ = FakeVm{JNI_EDETACHED, JNI_OK};
  EXPECT_EQ(runWithEnv([](JNIEnv* env) { return env == kFakeEnv ? 7 : -7; }, 0), 7);
  EXPECT_EQ(fake_.detaches, 1);
}

TEST_F(FakeVmTest, LoadWithoutEnvironmentLogsAndStillAnswersVersion16) {
  fake_ = FakeVm{JNI_EVERSION, JNI_OK};
  EXPECT_EQ(onLibraryLoad(&vm_), JNI_VERSION_1_6);
  const std::string banner =
      "Risk v7_6_3r_6b0034a9 arm64-v8a/" + std::to_string(platform::pageSize() >> 10) + "kps";
  EXPECT_EQ(logged(), (Log{{kInfo, banner},
                         {kError, "The current process not support JNI_VERSION_1_6"},
                         {kWarn, "fail to get JNIEnv"}}));
  EXPECT_EQ(JniEnvScope::javaVm(), &vm_) << "the VM is recorded before the environment is sought";
}

}  // namespace
}  // namespace risk
