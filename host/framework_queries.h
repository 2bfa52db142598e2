#pragma once
// The Android framework queries of the environment checks, for code that holds an environment.
// Each clears the Java exceptions it causes.
#include <jni.h>

#include <string>

#include "hostapi/host_bridge.h"

namespace risk::hostcall {

// Class.forName(name, false, the host class's loader): the application's own loader.
HostAnswer classPresent(JNIEnv* env, const std::string& className);
// getPackageManager().getPackageInfo(name, 0) of the application context;
// NameNotFoundException means absent.
HostAnswer packageInstalled(JNIEnv* env, const std::string& packageName);
// getApplicationInfo().flags of the application context.
bool applicationFlags(JNIEnv* env, int32_t& flags);
// android.os.Debug.isDebuggerConnected().
HostAnswer javaDebuggerConnected(JNIEnv* env);

}  // namespace risk::hostcall
