#include "host/natives.h"

#include <memory>
#include <string>
#include <utility>

#include "android/android_risk_sdk.h"
#include "core/risk_app.h"
#include "core/token_flow.h"
#include "events/event_list.h"
#include "events/report_queue.h"
#include "host/android_init.h"
#include "host/jni_local_ref.h"
#include "host/jni_text.h"
#include "host/sdk_handles.h"
#include "host/string_map_jni.h"
#include "hostapi/privacy_flags.h"
#include "platform/system_properties.h"
#include "situation/snapshot.h"

namespace risk {
namespace {

// Counted in bytes of modified UTF-8, not in characters.
constexpr size_t kLongestShortText = 40;

// Nothing may cross the JNI boundary: any C++ exception gives the native's empty result.
template <typename Result, typename Work>
Result guarded(Result fallback, Work&& work) noexcept {
  // An exception that left this noexcept function would terminate the process. Java exceptions are
  // not C++ exceptions: they pass through here still pending.
  try {
    return std::forward<Work>(work)();
  } catch (...) {
    return fallback;
  }
}

// Overload for work without a result, chosen when the work is the only argument.
template <typename Work>
void guarded(Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
  } catch (...) {
  }
}

// The app of the key, created on first use; null for a handle creation did not return.
RiskApp* appOf(JNIEnv* env, jlong handle, jstring appKey) {
  // The handle is checked before the key is read, so an unknown handle creates no app. A null key
  // is looked up as the empty string.
  AndroidRiskSdk* sdk = sdkFromHandle(handle);
  return sdk != nullptr ? sdk->findApp(javaStringText(env, appKey)) : nullptr;
}

// Natives 2 to 7 never return null: "" stands in when there is nothing to say.
jstring textResult(JNIEnv* env, const std::string& text) { return newJavaString(env, text); }

// Runs the work and turns its text into a Java string, both inside the same try. The natives built
// on it can return {} for an unknown handle and Java receives an empty string.
template <typename Work>
jstring guardedText(JNIEnv* env, Work&& work) noexcept {
  try {
    return textResult(env, std::forward<Work>(work)());
  } catch (...) {
    // Building the empty string may throw as well, so this second attempt has a guard of its own.
    return guarded<jstring>(nullptr, [env] { return textResult(env, std::string()); });
  }
}

// Unlike the natives built on guardedText, this one returns null for a null name or a failed read,
// so Java can tell a property that could not be read from one with an empty value.
jstring readSystemProperty(JNIEnv* env, jclass, jstring name) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    if (name == nullptr) return nullptr;
    std::string value;
    if (!platform::readPropertyValue(javaStringText(env, name), value)) return nullptr;
    return newJavaString(env, value);
  });
}

// The pairs array lists key, value, key, value. Five elements give two pairs, as the last one has
// no partner, and a pair with a null key or value is skipped. A null array gives an empty map and
// a null text an empty string.
jstring sealSituationSnapshot(JNIEnv* env, jclass, jlong handle, jstring appKey, jobjectArray pairs,
                              jstring text) {
  return guardedText(env, [&]() -> std::string {
    RiskApp* app = appOf(env, handle, appKey);
    if (app == nullptr) return {};
    return sealSnapshot(*app, toStringMap(env, pairs), javaStringText(env, text));
  });
}

jstring makeOfflineToken(JNIEnv* env, jclass, jlong handle, jstring appKey, jobjectArray pairs) {
  return guardedText(env, [&]() -> std::string {
    RiskApp* app = appOf(env, handle, appKey);
    if (app == nullptr) return {};
    return offlineToken(*app, toStringMap(env, pairs));
  });
}

jint lastTokenFailure(JNIEnv* env, jclass, jlong handle, jstring appKey) {
  return guarded<jint>(0, [&]() -> jint {
    if (sdkFromHandle(handle) == nullptr) return 0;
    // Called for its effect alone: the app is created if this is the first use of its key. The
    // code returned below is not looked up by app.
    appOf(env, handle, appKey);
    return lastFailureCode();
  });
}

jstring getDeviceToken(JNIEnv* env, jclass, jlong handle, jstring appKey, jobjectArray pairs) {
  return guardedText(env, [&]() -> std::string {
    RiskApp* app = appOf(env, handle, appKey);
    if (app == nullptr) return {};
    // Only the token text of the result goes back to Java. The pairs first pass through the app's
    // callParameters, which scheduleSituationReport uses too, whereas makeOfflineToken hands its
    // pairs over directly.
    return obtainToken(*app, app->callParameters(toStringMap(env, pairs)), false).token;
  });
}

jstring getAppValue(JNIEnv* env, jclass, jlong handle, jstring appKey, jstring name) {
  return guardedText(env, [&]() -> std::string {
    RiskApp* app = appOf(env, handle, appKey);
    if (app == nullptr) return {};
    return app->getAppValue(javaStringText(env, name));
  });
}

// Reads from the SDK object itself and so takes no app key; saveSdkValue is its writing
// counterpart.
jstring loadSdkValue(JNIEnv* env, jclass, jlong handle, jstring name) {
  return guardedText(env, [&]() -> std::string {
    AndroidRiskSdk* sdk = sdkFromHandle(handle);
    if (sdk == nullptr) return {};
    return sdk->loadValue(javaStringText(env, name));
  });
}

void setAppOptions(JNIEnv* env, jclass, jlong handle, jstring appKey, jobjectArray pairs) {
  guarded([&] {
    if (RiskApp* app = appOf(env, handle, appKey)) app->setOptions(toStringMap(env, pairs));
  });
}

jboolean isEmptyOrLongText(JNIEnv* env, jclass, jlong handle, jstring appKey, jstring text) {
  return guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
    if (sdkFromHandle(handle) == nullptr) return JNI_FALSE;
    appOf(env, handle, appKey);
    const std::string bytes = javaStringText(env, text);
    // A null text counts as empty and gives true. Forty ASCII characters give false and forty-one
    // give true, but fourteen characters of three bytes each make 42 bytes and already give true.
    return bytes.empty() || bytes.size() > kLongestShortText ? JNI_TRUE : JNI_FALSE;
  });
}

jboolean isPrivacyGranted(JNIEnv*, jclass, jlong mask) {
  return guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
    return privacyGranted(static_cast<uint64_t>(mask)) ? JNI_TRUE : JNI_FALSE;
  });
}

void enableEventDelivery(JNIEnv*, jclass, jlong handle) {
  guarded([&] {
    AndroidRiskSdk* sdk = sdkFromHandle(handle);
    // The event list is checked separately, since an SDK object may have none.
    if (sdk != nullptr && sdk->events() != nullptr) sdk->events()->enableDelivery();
  });
}

void scheduleSituationReport(JNIEnv* env, jclass, jlong handle, jstring appKey, jobjectArray pairs,
                             jlong delayMs) {
  guarded([&] {
    RiskApp* app = appOf(env, handle, appKey);
    // The parameters are worked out now, not when the delay ends, so the report carries the pairs
    // as they were at this call. The delay is passed on unchanged, negative values included.
    if (app != nullptr) app->scheduleReport(delayMs, app->callParameters(toStringMap(env, pairs)));
  });
}

void reportHostEvent(JNIEnv* env, jclass, jint type, jint code, jstring text) {
  guarded([&] {
    const std::string detail = javaStringText(env, text);
    // The detail string lives until the call returns, which keeps the pointer valid for that long.
    // A null text is passed as a null pointer and so stays distinct from an empty one. Negative
    // numbers wrap: -1 becomes 4294967295.
    reportEvent(static_cast<uint32_t>(type), static_cast<uint32_t>(code),
                text != nullptr ? detail.c_str() : nullptr);
  });
}

void setPrivacyMask(JNIEnv*, jclass, jlong mask) {
  // The cast keeps all 64 bits, so a mask of -1 sets every flag.
  guarded([&] { setPrivacyFlags(static_cast<uint64_t>(mask)); });
}

void setScene(JNIEnv* env, jclass, jlong handle, jstring appKey, jstring value) {
  guarded([&] {
    // Same effect as setAppValue with the name "Scene".
    if (RiskApp* app = appOf(env, handle, appKey)) app->setAppValue("Scene", javaStringText(env, value));
  });
}

void setAppValue(JNIEnv* env, jclass, jlong handle, jstring appKey, jstring name, jstring value) {
  guarded([&] {
    if (RiskApp* app = appOf(env, handle, appKey)) {
      app->setAppValue(javaStringText(env, name), javaStringText(env, value));
    }
  });
}

void saveSdkValue(JNIEnv* env, jclass, jlong handle, jstring name, jstring value) {
  guarded([&] {
    if (AndroidRiskSdk* sdk = sdkFromHandle(handle)) {
      sdk->saveValue(javaStringText(env, name), javaStringText(env, value));
    }
  });
}

jlong createSdk(JNIEnv* env, jclass, jobject context) {
  return guarded<jlong>(0, [&]() -> jlong {
    auto sdk = std::make_unique<AndroidRiskSdk>();
    sdk->setUp();
    bool initialised = false;
    try {
      initialised = initAndroid(*sdk, env, context);  // tells why when it fails
    } catch (...) {
      // Threads started by the initialisation may already use the object: keep it alive.
      sdk.release();
      return 0;
    }
    // A failed object started nothing and its list never became the consumer: it goes.
    if (!initialised) return 0;
    return rememberSdkHandle(sdk.release());
  });
}

// The parameters' names are for the host's authors (JNI signatures carry none): the guide's table of
// the natives gives them, and guide.tables checks it against this one.
#define RISK_NATIVE(name, signature, parameters, function) \
  JNINativeMethod{const_cast<char*>(name), const_cast<char*>(signature), reinterpret_cast<void*>(function)}

const JNINativeMethod kNatives[] = {
    RISK_NATIVE("e3d202a", "(Ljava/lang/String;)Ljava/lang/String;", "name", readSystemProperty),
    RISK_NATIVE("e1fe8b6", "(JLjava/lang/String;[Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
                "handle, appKey, pairs, sealText", sealSituationSnapshot),
    RISK_NATIVE("ee29318", "(JLjava/lang/String;[Ljava/lang/String;)Ljava/lang/String;",
                "handle, appKey, pairs", makeOfflineToken),
    RISK_NATIVE("e0ba741", "(JLjava/lang/String;)I", "handle, appKey", lastTokenFailure),
    RISK_NATIVE("e19e709", "(JLjava/lang/String;[Ljava/lang/String;)Ljava/lang/String;",
                "handle, appKey, pairs", getDeviceToken),
    RISK_NATIVE("e643706", "(JLjava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
                "handle, appKey, name", getAppValue),
    RISK_NATIVE("ef13fa9", "(JLjava/lang/String;)Ljava/lang/String;", "handle, name", loadSdkValue),
    RISK_NATIVE("e14f7fc", "(JLjava/lang/String;[Ljava/lang/String;)V",
                "handle, appKey, options", setAppOptions),
    RISK_NATIVE("e922a9b", "(JLjava/lang/String;Ljava/lang/String;)Z",
                "handle, appKey, text", isEmptyOrLongText),
    RISK_NATIVE("ec77e8b", "(J)Z", "mask", isPrivacyGranted),
    RISK_NATIVE("e9cb1c6", "(J)V", "handle", enableEventDelivery),
    RISK_NATIVE("e5ba099", "(JLjava/lang/String;[Ljava/lang/String;J)V",
                "handle, appKey, pairs, delayMs", scheduleSituationReport),
    RISK_NATIVE("e513ceb", "(IILjava/lang/String;)V", "type, code, text", reportHostEvent),
    RISK_NATIVE("e63ee40", "(J)V", "mask", setPrivacyMask),
    RISK_NATIVE("efa82dd", "(JLjava/lang/String;Ljava/lang/String;)V", "handle, appKey, scene", setScene),
    RISK_NATIVE("e2d0e2f", "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                "handle, appKey, name, value", setAppValue),
    RISK_NATIVE("eda9fef", "(JLjava/lang/String;Ljava/lang/String;)V", "handle, name, value", saveSdkValue),
    RISK_NATIVE("e30eee1", "(Landroid/content/Context;)J", "context", createSdk),
};

#undef RISK_NATIVE

}  // namespace

int registerNatives(JNIEnv* env, jclass hostClass) {
  int registered = 0;
  for (const JNINativeMethod& native : kNatives) {
    if (env->RegisterNatives(hostClass, &native, 1) == JNI_OK) {
      ++registered;
    } else {
      // A failed registration can leave a Java exception pending, which has to go before the next
      // JNI call.
      clearPendingException(env);
    }
  }
  return registered;
}

}  // namespace risk
