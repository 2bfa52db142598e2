#include "host/jni_host_bridge.h"

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/host_class.h"
#include "host/jni_text.h"
#include "hostapi/host_attachment.h"
#include "host/tests/jvm/test_jvm.h"
#include "testing/log_recorder.h"

namespace risk {
namespace {

class HostBridgeTest : public test::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    warnings_.emplace(platform::LogPriority::Warn);
  }
  void TearDown() override {
    warnings_.reset();
    JvmTest::TearDown();
  }
  static std::vector<std::string> warnings() { return testing::LogRecorder::messages(); }

  std::optional<testing::LogRecorder> warnings_;

  jobject integer(jint value) {
    jclass type = findClass("java/lang/Integer");
    jobject boxed = env_->CallStaticObjectMethod(
        type, env_->GetStaticMethodID(type, "valueOf", "(I)Ljava/lang/Integer;"), value);
    EXPECT_FALSE(env_->ExceptionCheck());
    env_->DeleteLocalRef(type);
    return boxed;
  }
  jobject reply(std::vector<jobject> elements) {
    jclass type = findClass("java/lang/Object");
    jobjectArray array = env_->NewObjectArray(static_cast<jsize>(elements.size()), type, nullptr);
    for (size_t i = 0; i < elements.size(); ++i) {
      env_->SetObjectArrayElement(array, static_cast<jsize>(i), elements[i]);
      EXPECT_FALSE(env_->ExceptionCheck());
      if (elements[i] != nullptr) env_->DeleteLocalRef(elements[i]);
    }
    env_->DeleteLocalRef(type);
    return array;
  }
  jobject bytes(const std::string& content) { return newJavaBytes(env_, content); }
  jobject text(const char* content) { return env_->NewStringUTF(content); }
};

TEST_F(HostBridgeTest, TextAndNumberAnswers) {
  answerText("host text");
  EXPECT_EQ(jniHostBridge().text(HostText::HostString), "host text");

  answer(nullptr);
  EXPECT_EQ(jniHostBridge().text(HostText::HostString), "");
  EXPECT_FALSE(env_->ExceptionCheck());

  throwNext("host failed");
  EXPECT_EQ(jniHostBridge().text(HostText::HostString), "");
  EXPECT_FALSE(env_->ExceptionCheck()) << "the host's exception must not reach the next JNI call";

  jobject seven = integer(7);
  answer(seven);
  env_->DeleteLocalRef(seven);
  EXPECT_EQ(jniHostBridge().number(), 7);
  throwNext("no number");
  EXPECT_EQ(jniHostBridge().number(), 0);
  EXPECT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(probeCalls(), 5);
}

TEST_F(HostBridgeTest, PostReadsStatusAndBodyOfEveryReplyShape) {
  struct Case {
    const char* what;
    std::function<jobject()> answer;
    bool replied;
    int32_t status;
    ByteString body;
  } cases[] = {
      {"status and body", [&] { return reply({integer(200), bytes("ok")}); }, true, 200, "ok"},
      {"null status, body still read", [&] { return reply({nullptr, bytes("body")}); }, true, -1, "body"},
      {"status that is no number", [&] { return reply({text("200"), bytes("b")}); }, true, -1, "b"},
      {"any number object", [&] {
         jclass type = findClass("java/lang/Long");
         jobject boxed = env_->CallStaticObjectMethod(
             type, env_->GetStaticMethodID(type, "valueOf", "(J)Ljava/lang/Long;"), jlong{404});
         EXPECT_FALSE(env_->ExceptionCheck());
         env_->DeleteLocalRef(type);
         return reply({boxed, bytes("")});
       }, true, 404, ""},
      {"null body", [&] { return reply({integer(204), nullptr}); }, true, 204, ""},
      {"body that is no byte array", [&] { return reply({integer(201), text("x")}); }, true, 201, ""},
      {"short array", [&] { return reply({integer(500)}); }, true, 500, ""},
      {"empty array", [&] { return reply({}); }, true, -1, ""},
      {"binary body", [&] { return reply({integer(200), bytes(std::string("\0\xFF\x01", 3))}); }, true, 200,
       std::string("\0\xFF\x01", 3)},
      {"null reply", [&]() -> jobject { return nullptr; }, false, 0, ""},
  };
  for (const Case& c : cases) {
    jobject value = c.answer();
    answer(value);
    if (value != nullptr) env_->DeleteLocalRef(value);
    testing::LogRecorder::clear();
    std::unique_ptr<PostReply> got = jniHostBridge().post("http://127.0.0.1:1/udid/m1?sign=a", "req");
    EXPECT_FALSE(env_->ExceptionCheck()) << c.what;
    ASSERT_EQ(got != nullptr, c.replied) << c.what;
    if (got) {
      EXPECT_EQ(got->status, c.status) << c.what;
      EXPECT_EQ(got->body, c.body) << c.what;
      EXPECT_TRUE(warnings().empty()) << c.what;
    } else {
      EXPECT_EQ(warnings(), std::vector<std::string>{"fail to get from java"}) << c.what;
    }
  }
}

TEST_F(HostBridgeTest, PostPassesUrlAndBinaryBodyAndTreatsAThrowAsNoReply) {
  throwNext("connection refused");
  EXPECT_EQ(jniHostBridge().post("http://127.0.0.1:9/p", std::string("a\0b", 3)), nullptr);
  EXPECT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(warnings(), std::vector<std::string>{"fail to get from java"});

  jobject url = lastArg(0);
  jobject body = lastArg(1);
  EXPECT_EQ(javaStringText(env_, static_cast<jstring>(url)), "http://127.0.0.1:9/p");
  EXPECT_EQ(javaBytes(env_, static_cast<jbyteArray>(body)), std::string("a\0b", 3));
  env_->DeleteLocalRef(url);
  env_->DeleteLocalRef(body);
}

TEST_F(HostBridgeTest, StoresPassNamesAndValuesAndTheSharedStoreName) {
  jniHostBridge().storeWrite(HostStore::C, "bmFtZQ", "dmFsdWU");
  jobject args[3] = {lastArg(0), lastArg(1), lastArg(2)};
  EXPECT_EQ(javaStringText(env_, static_cast<jstring>(args[0])), "bmFtZQ");
  EXPECT_EQ(javaStringText(env_, static_cast<jstring>(args[1])), "dmFsdWU");
  EXPECT_EQ(javaStringText(env_, static_cast<jstring>(args[2])), ".sf.db");
  for (jobject arg : args) env_->DeleteLocalRef(arg);

  answerText("stored");
  EXPECT_EQ(jniHostBridge().storeRead(HostStore::C, "bmFtZQ"), "stored");
  EXPECT_EQ(jniHostBridge().storeRead(HostStore::A, "bmFtZQ"), "stored");
  throwNext("store broken");
  EXPECT_EQ(jniHostBridge().storeRead(HostStore::A, "bmFtZQ"), "");
  jniHostBridge().storeWrite(HostStore::A, "n", "v");
  jniHostBridge().storeRemove(HostStore::C, "n");
  EXPECT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(probeCalls(), 6);
}

TEST_F(HostBridgeTest, MissingMethodGivesEmptyAndIsLookedUpAgainLater) {
  EXPECT_EQ(jniHostBridge().text(HostText::Wifi), "");
  EXPECT_FALSE(env_->ExceptionCheck());
  // No host method is there at all: the store methods of store B are missing from the probe too.
  jniHostBridge().storeWrite(HostStore::B, "n", "v");
  EXPECT_EQ(jniHostBridge().storeRead(HostStore::B, "n"), "");
  EXPECT_FALSE(env_->ExceptionCheck());

  jclass late = findClass("risk/hosttest/LateHost");
  ASSERT_NE(late, nullptr);
  auto lateGlobal = static_cast<jclass>(env_->NewGlobalRef(late));
  env_->DeleteLocalRef(late);
  setHostClass(lateGlobal);
  EXPECT_EQ(jniHostBridge().text(HostText::Wifi), "late");
  setHostClass(probe_);
  env_->DeleteGlobalRef(lateGlobal);
}

TEST_F(HostBridgeTest, NoHostClassGivesEmptyResults) {
  setHostClass(nullptr);
  EXPECT_EQ(jniHostBridge().text(HostText::HostString), "");
  EXPECT_EQ(jniHostBridge().number(), 0);
  EXPECT_EQ(jniHostBridge().post("u", "b"), nullptr);
  setHostClass(probe_);
  EXPECT_EQ(probeCalls(), 0);
}

TEST_F(HostBridgeTest, NativeThreadIsAttachedForEachCallOnly) {
  answerText("from a native thread");
  std::vector<std::string> texts;
  std::vector<jint> statesAfter;
  std::thread worker([&] {
    JavaVM* vm = test::testJvm();
    for (int i = 0; i < 2; ++i) {
      texts.push_back(jniHostBridge().text(HostText::Fasten));
      JNIEnv* env = nullptr;
      statesAfter.push_back(vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6));
    }
  });
  worker.join();
  EXPECT_EQ(texts, (std::vector<std::string>{"from a native thread", "from a native thread"}));
  EXPECT_EQ(statesAfter, (std::vector<jint>{JNI_EDETACHED, JNI_EDETACHED}));
  ASSERT_EQ(probeCalls(), 2);
  EXPECT_FALSE(probeCheck("sameCaller", "(II)Z", 0, 1)) << "each call attaches anew";
  EXPECT_TRUE(probeCheck("callerEnded", "(I)Z", 0)) << "the attached thread was detached";
  EXPECT_TRUE(probeCheck("callerEnded", "(I)Z", 1));
}

TEST_F(HostBridgeTest, AttachedThreadsStayAttached) {
  answerText("x");
  jniHostBridge().text(HostText::HostString);
  jniHostBridge().text(HostText::HostString);
  JNIEnv* env = nullptr;
  EXPECT_EQ(test::testJvm()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6), JNI_OK);
  EXPECT_EQ(env, env_);
  jclass threadClass = findClass("java/lang/Thread");
  jobject current = env_->CallStaticObjectMethod(
      threadClass, env_->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;"));
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_TRUE(probeCheck("callerIs", "(ILjava/lang/Thread;)Z", 0, current));
  EXPECT_TRUE(probeCheck("sameCaller", "(II)Z", 0, 1));
  env_->DeleteLocalRef(current);
  env_->DeleteLocalRef(threadClass);

  // A native thread that attached itself is left attached too.
  jint stateAfter = JNI_ERR;
  std::thread worker([&] {
    JavaVM* vm = test::testJvm();
    JNIEnv* own = nullptr;
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&own), nullptr) != JNI_OK) return;
    jniHostBridge().text(HostText::HostString);
    JNIEnv* after = nullptr;
    stateAfter = vm->GetEnv(reinterpret_cast<void**>(&after), JNI_VERSION_1_6);
    vm->DetachCurrentThread();
  });
  worker.join();
  EXPECT_EQ(stateAfter, JNI_OK);
}

// A native thread holding a HostAttachment makes all its calls in one attachment, and is
// detached when the attachment ends.
TEST_F(HostBridgeTest, AttachmentSpansSeveralCallsOfANativeThread) {
  installHostBridge(&jniHostBridge());
  answerText("x");
  jint stateAfter = JNI_OK;
  std::thread worker([&] {
    {
      HostAttachment attachment;
      EXPECT_TRUE(static_cast<bool>(attachment));
      jniHostBridge().text(HostText::HostString);
      jniHostBridge().text(HostText::HostString);
    }
    JNIEnv* env = nullptr;
    stateAfter = test::testJvm()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
  });
  worker.join();
  installHostBridge(nullptr);
  EXPECT_EQ(stateAfter, JNI_EDETACHED);
  ASSERT_EQ(probeCalls(), 2);
  EXPECT_TRUE(probeCheck("sameCaller", "(II)Z", 0, 1));
}

// Classes are looked up through the host class's loader, also from a native thread.
TEST_F(HostBridgeTest, ClassLookupAnswersPresentAndAbsent) {
  HostAnswer present = HostAnswer::Unknown;
  HostAnswer absent = HostAnswer::Unknown;
  std::thread worker([&] {
    present = jniHostBridge().classPresent("risk.hosttest.LateHost");
    absent = jniHostBridge().classPresent("risk.hosttest.NoSuchClass");
  });
  worker.join();
  EXPECT_EQ(present, HostAnswer::Yes);
  EXPECT_EQ(absent, HostAnswer::No);
  EXPECT_FALSE(env_->ExceptionCheck());
}

}  // namespace
}  // namespace risk
