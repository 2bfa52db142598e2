/*
 * Collects the package name, package file and data directory from an Android context and records
 * them once per process. setUpRuntimeContext takes the given context or finds the running
 * application, turns it into a global reference and reads the values through reflective JNI calls.
 * A missing value is logged or left empty and does not fail the set-up; only a missing environment
 * or context does. The mutex covers the whole set-up, while contextObject reads the finished
 * reference without it.
 */
#include "host/runtime_context_setup.h"

#include <atomic>
#include <mutex>

#include "host/jni_env_scope.h"
#include "host/jni_local_ref.h"
#include "host/jni_text.h"
#include "hostapi/runtime_context.h"
#include "platform/log.h"
#include "platform/system_properties.h"

namespace risk {
namespace {

// Context.getDataDir exists from this API level on.
constexpr int kFirstApiWithDataDir = 24;

// Held from the check of setUpDone to its setting, so two threads cannot both do the set-up.
std::mutex setUpMutex;
bool setUpDone = false;  // guarded by setUpMutex
// Global reference, never released: the framework queries of later calls go through it.
std::atomic<jobject> applicationContext{nullptr};

// The result of a static "()Landroid/app/Application;" method, or null.
jobject currentApplication(JNIEnv* env, const char* className, const char* methodName) {
  LocalRef<jclass> type(env, env->FindClass(className));
  // The exception test comes first on purpose. A failed FindClass returns null and also throws,
  // and testing the null first would skip the clearing and leave the exception pending for the
  // next JNI call.
  if (clearPendingException(env) || !type) return nullptr;
  jmethodID method = env->GetStaticMethodID(type.get(), methodName, "()Landroid/app/Application;");
  if (clearPendingException(env) || method == nullptr) return nullptr;
  jobject application = env->CallStaticObjectMethod(type.get(), method);
  if (clearPendingException(env)) return nullptr;
  // A local reference, which the caller has to release.
  return application;
}

// Calls a method without arguments that returns an object. A null target gives null, so lookups
// can be chained without checks between them, and exceptions are cleared at each step. The result
// is a local reference owned by the caller.
jobject instanceMethodResult(JNIEnv* env, jobject target, const char* name, const char* signature) {
  if (target == nullptr) return nullptr;
  LocalRef<jclass> type(env, env->GetObjectClass(target));
  if (!type) return nullptr;
  jmethodID method = env->GetMethodID(type.get(), name, signature);
  if (clearPendingException(env) || method == nullptr) return nullptr;
  jobject result = env->CallObjectMethod(target, method);
  if (clearPendingException(env)) return nullptr;
  return result;
}

std::string stringMethodResult(JNIEnv* env, jobject target, const char* name) {
  // A failed call gives a null reference, which javaStringText turns into an empty string.
  LocalRef<jstring> text(env, static_cast<jstring>(instanceMethodResult(env, target, name, "()Ljava/lang/String;")));
  return javaStringText(env, text.get());
}

std::string dataDirFromFile(JNIEnv* env, jobject context) {
  LocalRef<jobject> directory(env, instanceMethodResult(env, context, "getDataDir", "()Ljava/io/File;"));
  return stringMethodResult(env, directory.get(), "getAbsolutePath");
}

// Asks the package manager for the application's own entry and reads its dataDir field. Each step
// that fails or throws, such as an unknown package name, ends in an empty string with no exception
// pending.
std::string dataDirFromApplicationInfo(JNIEnv* env, jobject context, const std::string& packageName) {
  LocalRef<jobject> manager(env, instanceMethodResult(env, context, "getPackageManager",
                                                      "()Landroid/content/pm/PackageManager;"));
  if (!manager) return std::string();
  LocalRef<jclass> managerType(env, env->GetObjectClass(manager.get()));
  jmethodID getInfo = env->GetMethodID(managerType.get(), "getApplicationInfo",
                                       "(Ljava/lang/String;I)Landroid/content/pm/ApplicationInfo;");
  if (clearPendingException(env) || getInfo == nullptr) return std::string();
  LocalRef<jstring> name(env, newJavaString(env, packageName));
  if (clearPendingException(env) || !name) return std::string();
  // The flags argument is written as a jint because the call is variadic and does not convert it
  // to the type Java expects.
  LocalRef<jobject> info(env, env->CallObjectMethod(manager.get(), getInfo, name.get(), jint{0}));
  if (clearPendingException(env) || !info) return std::string();
  LocalRef<jclass> infoType(env, env->GetObjectClass(info.get()));
  jfieldID field = env->GetFieldID(infoType.get(), "dataDir", "Ljava/lang/String;");
  if (clearPendingException(env) || field == nullptr) return std::string();
  LocalRef<jstring> directory(env, static_cast<jstring>(env->GetObjectField(info.get(), field)));
  if (clearPendingException(env)) return std::string();
  return javaStringText(env, directory.get());
}

std::string dataDirectoryOf(JNIEnv* env, jobject context, const std::string& packageName) {
  // At level 23 the first branch is skipped, as the method does not exist there. From level 24 on
  // it is tried first, and an empty answer still falls through to the package manager.
  if (platform::apiLevel() >= kFirstApiWithDataDir) {
    std::string directory = dataDirFromFile(env, context);
    if (!directory.empty()) return directory;
  }
  return dataDirFromApplicationInfo(env, context, packageName);
}

void recordJavaVm(JNIEnv* env) {
  // The VM is normally set when the library loads; this covers a set-up that runs without it.
  if (JniEnvScope::javaVm() != nullptr) return;
  JavaVM* vm = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK || vm == nullptr) {
    LOGW("fail to GetJavaVM");
    return;
  }
  JniEnvScope::setJavaVm(vm);
}

jobject runningApplication(JNIEnv* env) {
  jobject application = currentApplication(env, "android/app/ActivityThread", "currentApplication");
  if (application != nullptr) return application;
  // Second source, asked only when the activity thread gives no application.
  return currentApplication(env, "android/app/AppGlobals", "getInitialApplication");
}

jobject makeGlobal(JNIEnv* env, jobject object) {
  jobject global = env->NewGlobalRef(object);
  if (global == nullptr) LOGW("da2 can't find context");  // fixed text
  return global;
}

// A global reference to the given context, else to the running application; null when none.
jobject globalContext(JNIEnv* env, jobject context) {
  if (context != nullptr) return makeGlobal(env, context);
  // Only the application found here is released after the global reference is made. A context
  // passed in belongs to the caller and is left alone.
  LocalRef<jobject> application(env, runningApplication(env));
  if (!application) return nullptr;
  return makeGlobal(env, application.get());
}

}  // namespace

// The acquire load pairs with the release store in setUpRuntimeContext.
jobject contextObject() { return applicationContext.load(std::memory_order_acquire); }

bool setUpRuntimeContext(JNIEnv* env, jobject context) {
  if (env == nullptr) return false;
  std::lock_guard<std::mutex> lock(setUpMutex);
  // False also means that an earlier call has already done the work, so it is not always a
  // failure.
  if (setUpDone) return false;
  recordJavaVm(env);
  jobject global = globalContext(env, context);
  // setUpDone is still false here, which lets a later call try again.
  if (global == nullptr) return false;
  RuntimeContext recorded;
  recorded.packageName = stringMethodResult(env, global, "getPackageName");
  recorded.packagePath = stringMethodResult(env, global, "getPackageResourcePath");
  if (recorded.packagePath.empty()) LOGW("can'f find apk");  // fixed text
  // Needs the package name read above for the package manager fallback.
  recorded.dataDirectory = dataDirectoryOf(env, global, recorded.packageName);
  if (recorded.dataDirectory.empty()) LOGW("can'f find data dir");  // fixed text
  applicationContext.store(global, std::memory_order_release);
  recordRuntimeContext(std::move(recorded));
  // Set last, after the context and the values have been stored.
  setUpDone = true;
  return true;
}

}  // namespace risk
