#include "host/tests/jvm/test_jvm.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "host/host_class.h"
#include "host/jni_env_scope.h"

namespace risk::test {
namespace {

std::mutex outputMutex;
std::string& output() {
  static auto* text = new std::string();
  return *text;
}

jint JNICALL keepOutput(FILE* stream, const char* format, va_list args) {
  char buffer[4096];
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  {
    std::lock_guard<std::mutex> lock(outputMutex);
    output() += buffer;
  }
  return std::vfprintf(stream, format, args) >= 0 ? length : -1;
}

JavaVM* createJvm() {
  std::string classPath = std::string("-Djava.class.path=") + RISK_HOST_PROBE_CLASSES;
  JavaVMOption options[] = {
      {const_cast<char*>("-Xcheck:jni"), nullptr},
      {const_cast<char*>(classPath.c_str()), nullptr},
      {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&keepOutput)},
      {const_cast<char*>("-Xss1m"), nullptr},
  };
  JavaVMInitArgs init{};
  init.version = JNI_VERSION_1_6;
  init.nOptions = sizeof options / sizeof options[0];
  init.options = options;
  init.ignoreUnrecognized = JNI_FALSE;
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &init) != JNI_OK) return nullptr;
  return vm;
}

}  // namespace

JavaVM* testJvm() {
  static JavaVM* vm = createJvm();
  return vm;
}

std::string jvmOutput() {
  std::lock_guard<std::mutex> lock(outputMutex);
  return output();
}

void JvmTest::SetUp() {
  JavaVM* vm = testJvm();
  ASSERT_NE(vm, nullptr) << "no JVM";
  ASSERT_EQ(vm->GetEnv(reinterpret_cast<void**>(&env_), JNI_VERSION_1_6), JNI_OK);
  JniEnvScope::setJavaVm(vm);
  static jclass probe = [this] {
    jclass local = env_->FindClass("risk/hosttest/HostProbe");
    return local ? static_cast<jclass>(env_->NewGlobalRef(local)) : nullptr;
  }();
  ASSERT_NE(probe, nullptr) << "probe class missing from " << RISK_HOST_PROBE_CLASSES;
  probe_ = probe;
  setHostClass(probe_);
  env_->CallStaticVoidMethod(probe_, env_->GetStaticMethodID(probe_, "reset", "()V"));
  ASSERT_FALSE(env_->ExceptionCheck());
  outputMark_ = jvmOutput().size();
}

void JvmTest::TearDown() {
  if (env_ == nullptr) return;
  EXPECT_FALSE(env_->ExceptionCheck()) << "a Java exception was left pending";
  env_->ExceptionClear();
  std::string printed = jvmOutput().substr(outputMark_);
  EXPECT_EQ(printed.find("WARNING"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("FATAL ERROR"), std::string::npos) << printed;
}

void JvmTest::answer(jobject value) {
  jfieldID field = env_->GetStaticFieldID(probe_, "answer", "Ljava/lang/Object;");
  env_->SetStaticObjectField(probe_, field, value);
}

void JvmTest::answerText(const char* text) {
  jstring value = env_->NewStringUTF(text);
  answer(value);
  env_->DeleteLocalRef(value);
}

void JvmTest::throwNext(const char* message) {
  jclass type = env_->FindClass("java/lang/IllegalStateException");
  jstring text = env_->NewStringUTF(message);
  jobject thrown = env_->NewObject(type, env_->GetMethodID(type, "<init>", "(Ljava/lang/String;)V"), text);
  EXPECT_FALSE(env_->ExceptionCheck());
  answer(thrown);
  env_->DeleteLocalRef(thrown);
  env_->DeleteLocalRef(text);
  env_->DeleteLocalRef(type);
}

int JvmTest::probeCalls() {
  jint calls = env_->CallStaticIntMethod(probe_, env_->GetStaticMethodID(probe_, "calls", "()I"));
  EXPECT_FALSE(env_->ExceptionCheck());
  return calls;
}

bool JvmTest::probeCheck(const char* method, const char* signature, ...) {
  va_list args;
  va_start(args, signature);
  jboolean result = env_->CallStaticBooleanMethodV(probe_, env_->GetStaticMethodID(probe_, method, signature), args);
  va_end(args);
  EXPECT_FALSE(env_->ExceptionCheck()) << method;
  return result == JNI_TRUE;
}

jclass JvmTest::findClass(const char* name) { return env_->FindClass(name); }

jobject JvmTest::lastArg(int index) {
  jfieldID field = env_->GetStaticFieldID(probe_, "lastArgs", "[Ljava/lang/Object;");
  auto args = static_cast<jobjectArray>(env_->GetStaticObjectField(probe_, field));
  if (args == nullptr) return nullptr;
  jobject element = env_->GetObjectArrayElement(args, index);
  EXPECT_FALSE(env_->ExceptionCheck());
  env_->DeleteLocalRef(args);
  return element;
}

}  // namespace risk::test
