#pragma once
// A JVM inside the test process (checked JNI, the probe classes on its class path), and a
// fixture that points the bridge at the probe host class and fails on any JNI warning.
#include <gtest/gtest.h>
#include <jni.h>

#include <string>

namespace risk::test {

// The process's JVM, made on first use by the calling (main) thread.
JavaVM* testJvm();

// Everything the JVM printed so far.
std::string jvmOutput();

class JvmTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The probe's next answers: a Java value, or an exception to throw.
  void answer(jobject value);
  void answerText(const char* text);
  void throwNext(const char* message);
  int probeCalls();
  // Static boolean method of the probe taking ints, e.g. ("callerEnded", "(I)Z", 0).
  bool probeCheck(const char* method, const char* signature, ...);

  jclass findClass(const char* name);  // local reference
  jobject lastArg(int index);          // local reference

  JNIEnv* env_ = nullptr;
  jclass probe_ = nullptr;  // global reference

 private:
  size_t outputMark_ = 0;
};

}  // namespace risk::test
