#pragma once
// The JNI work of each host method, for code that already holds an environment. Each call
// clears the Java exceptions it causes and gives its empty result instead.
#include <jni.h>

#include <memory>
#include <string>

#include "hostapi/host_bridge.h"

namespace risk::hostcall {

std::string text(JNIEnv* env, HostText method);
int32_t number(JNIEnv* env);
std::unique_ptr<PostReply> post(JNIEnv* env, const std::string& url, const ByteString& body);
void deliverEvent(JNIEnv* env, const std::string& appKey, int32_t type, int32_t code,
                  const std::string& text);
void deliverSituation(JNIEnv* env, const std::string& appKey, const std::string& text);
void storeWrite(JNIEnv* env, HostStore store, const std::string& name, const std::string& value);
void storeRemove(JNIEnv* env, HostStore store, const std::string& name);
std::string storeRead(JNIEnv* env, HostStore store, const std::string& name);

}  // namespace risk::hostcall
