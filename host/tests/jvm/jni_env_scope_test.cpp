#include "host/jni_env_scope.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/tests/jvm/test_jvm.h"
#include "testing/log_recorder.h"

namespace risk {
namespace {

class JniEnvScopeTest : public test::JvmTest {};

TEST_F(JniEnvScopeTest, WithoutVmThereIsNoEnvironment) {
  std::optional<testing::LogRecorder> errors(platform::LogPriority::Error);
  JniEnvScope::setJavaVm(nullptr);
  {
    JniEnvScope scope;
    EXPECT_FALSE(scope);
    EXPECT_EQ(scope.env(), nullptr);
  }
  EXPECT_EQ(runWithEnv([](JNIEnv*) { return 1; }, -1), -1);
  const std::vector<std::string> logged = testing::LogRecorder::messages();
  errors.reset();
  JniEnvScope::setJavaVm(test::testJvm());
  EXPECT_EQ(logged, (std::vector<std::string>{"jvm_ is null", "jvm_ is null"}));
}

TEST_F(JniEnvScopeTest, ScopeAttachesADetachedThreadForItsLifeOnly) {
  JavaVM* vm = test::testJvm();
  auto state = [vm] {
    JNIEnv* env = nullptr;
    return vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
  };
  std::vector<jint> states;
  bool daemon = false;
  std::thread worker([&] {
    states.push_back(state());
    {
      JniEnvScope scope;
      states.push_back(scope ? state() : JNI_ERR);
      if (scope) {
        jclass threadClass = scope.env()->FindClass("java/lang/Thread");
        jobject current = scope.env()->CallStaticObjectMethod(
            threadClass, scope.env()->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;"));
        scope.env()->ExceptionCheck();
        daemon = scope.env()->CallBooleanMethod(
                     current, scope.env()->GetMethodID(threadClass, "isDaemon", "()Z")) == JNI_TRUE;
        scope.env()->ExceptionCheck();
        scope.env()->DeleteLocalRef(current);
        scope.env()->DeleteLocalRef(threadClass);
      }
    }
    states.push_back(state());
    states.push_back(runWithEnv([&](JNIEnv*) { return state(); }, JNI_ERR));
    states.push_back(state());
  });
  worker.join();
  EXPECT_EQ(states, (std::vector<jint>{JNI_EDETACHED, JNI_OK, JNI_EDETACHED, JNI_OK, JNI_EDETACHED}));
  EXPECT_TRUE(daemon) << "library threads attach as daemons";

  {
    JniEnvScope scope;
    EXPECT_EQ(scope.env(), env_) << "an attached thread keeps its environment";
  }
  EXPECT_EQ(state(), JNI_OK) << "and stays attached";
}

}  // namespace
}  // namespace risk
