/*
 * Asks the Android framework over JNI whether a class or a package is present, which flags the
 * application has, and whether a Java debugger is connected. The queries share one pattern: find
 * the class and method, make the call, and clear an exception before going on, because most JNI
 * functions must not run while one is pending. The yes-or-no queries keep failure apart from a no:
 * Unknown means that the question could not be put, or that it failed in an unexpected way.
 */
#include "host/framework_queries.h"

#include "host/host_class.h"
#include "host/jni_local_ref.h"
#include "host/jni_text.h"
#include "host/runtime_context_setup.h"

namespace risk::hostcall {
namespace {

// True when the pending exception is an instance of `className`; the exception is cleared.
bool clearExceptionOf(JNIEnv* env, const char* className) {
  LocalRef<jthrowable> thrown(env, env->ExceptionOccurred());
  if (!thrown) return false;
  // The reference in thrown outlives the clearing, so the type can still be tested. Clearing has
  // to come first because FindClass must not be called with an exception pending.
  env->ExceptionClear();
  LocalRef<jclass> type(env, env->FindClass(className));
  // If the expected exception class itself cannot be found, the result is false, and the callers
  // then answer Unknown rather than No.
  if (!type) {
    clearPendingException(env);
    return false;
  }
  return env->IsInstanceOf(thrown.get(), type.get()) == JNI_TRUE;
}

// Calls a method that takes no arguments and returns an object. Null covers a null target, a
// missing method, an exception and a null returned by Java alike. A result is a new local
// reference that the caller has to release.
jobject callObject(JNIEnv* env, jobject target, const char* name, const char* signature) {
  if (target == nullptr) return nullptr;
  LocalRef<jclass> type(env, env->GetObjectClass(target));
  jmethodID method = env->GetMethodID(type.get(), name, signature);
  if (clearPendingException(env) || method == nullptr) return nullptr;
  jobject result = env->CallObjectMethod(target, method);
  if (clearPendingException(env)) return nullptr;
  return result;
}

jobject classLoaderOfHost(JNIEnv* env) {
  jclass host = hostClass();
  if (host == nullptr) return nullptr;
  // The target is the jclass itself, so GetObjectClass in callObject yields java.lang.Class, which
  // is where getClassLoader is declared.
  return callObject(env, host, "getClassLoader", "()Ljava/lang/ClassLoader;");
}

}  // namespace

HostAnswer classPresent(JNIEnv* env, const std::string& className) {
  LocalRef<jobject> loader(env, classLoaderOfHost(env));
  LocalRef<jclass> classType(env, env->FindClass("java/lang/Class"));
  if (clearPendingException(env) || !classType) return HostAnswer::Unknown;
  jmethodID forName = env->GetStaticMethodID(classType.get(), "forName",
                                             "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;");
  if (clearPendingException(env) || forName == nullptr) return HostAnswer::Unknown;
  LocalRef<jstring> name(env, newJavaString(env, className));
  if (clearPendingException(env) || !name) return HostAnswer::Unknown;
  // JNI_FALSE keeps forName from running the static initialiser of the class it finds, so the
  // question does not start that class's code.
  LocalRef<jobject> found(env, env->CallStaticObjectMethod(classType.get(), forName, name.get(), JNI_FALSE,
                                                           loader.get()));
  if (env->ExceptionCheck()) {
    // Only ClassNotFoundException says that the class is absent. Another throwable, such as a
    // LinkageError, leaves the question open.
    return clearExceptionOf(env, "java/lang/ClassNotFoundException") ? HostAnswer::No : HostAnswer::Unknown;
  }
  return found ? HostAnswer::Yes : HostAnswer::No;
}

HostAnswer packageInstalled(JNIEnv* env, const std::string& packageName) {
  // A null context passes through callObject as null and so ends as Unknown.
  LocalRef<jobject> manager(env, callObject(env, contextObject(), "getPackageManager",
                                            "()Landroid/content/pm/PackageManager;"));
  if (!manager) return HostAnswer::Unknown;
  LocalRef<jclass> managerType(env, env->GetObjectClass(manager.get()));
  jmethodID getInfo = env->GetMethodID(managerType.get(), "getPackageInfo",
                                       "(Ljava/lang/String;I)Landroid/content/pm/PackageInfo;");
  if (clearPendingException(env) || getInfo == nullptr) return HostAnswer::Unknown;
  LocalRef<jstring> name(env, newJavaString(env, packageName));
  if (clearPendingException(env) || !name) return HostAnswer::Unknown;
  LocalRef<jobject> info(env, env->CallObjectMethod(manager.get(), getInfo, name.get(), jint{0}));
  if (env->ExceptionCheck()) {
    // The exception class is nested in PackageManager, hence the $ in its JNI name.
    return clearExceptionOf(env, "android/content/pm/PackageManager$NameNotFoundException") ? HostAnswer::No
                                                                                            : HostAnswer::Unknown;
  }
  return info ? HostAnswer::Yes : HostAnswer::No;
}

// On the early failures flags keeps its old value, so callers must look at the return value before
// using it.
bool applicationFlags(JNIEnv* env, int32_t& flags) {
  LocalRef<jobject> info(env, callObject(env, contextObject(), "getApplicationInfo",
                                         "()Landroid/content/pm/ApplicationInfo;"));
  if (!info) return false;
  LocalRef<jclass> infoType(env, env->GetObjectClass(info.get()));
  jfieldID field = env->GetFieldID(infoType.get(), "flags", "I");
  if (clearPendingException(env) || field == nullptr) return false;
  flags = env->GetIntField(info.get(), field);
  return !clearPendingException(env);
}

HostAnswer javaDebuggerConnected(JNIEnv* env) {
  LocalRef<jclass> debug(env, env->FindClass("android/os/Debug"));
  if (clearPendingException(env) || !debug) return HostAnswer::Unknown;
  jmethodID connected = env->GetStaticMethodID(debug.get(), "isDebuggerConnected", "()Z");
  if (clearPendingException(env) || connected == nullptr) return HostAnswer::Unknown;
  const jboolean answer = env->CallStaticBooleanMethod(debug.get(), connected);
  // Checked before the answer is used, because the value returned by a JNI call that threw has no
  // meaning.
  if (clearPendingException(env)) return HostAnswer::Unknown;
  return answer == JNI_TRUE ? HostAnswer::Yes : HostAnswer::No;
}

}  // namespace risk::hostcall
