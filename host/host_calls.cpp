/*
 * Calls the host class's static Java methods to fetch texts and a number, to post data, to deliver
 * events and situations, and to use three key-value stores. Each Java method has a
 * StaticMethodSlot, which is resolved against hostClass() at the time of the call. Arguments are
 * turned into Java objects first, and the host is not called if one could not be made. Exceptions
 * are cleared after each step, so that the next JNI call may run and none reaches the caller; a
 * failure shows only as an empty result.
 */
#include "host/host_calls.h"

#include <array>
#include <utility>

#include "host/host_class.h"
#include "host/jni_local_ref.h"
#include "host/jni_text.h"
#include "host/method_cache.h"
#include "platform/log.h"

namespace risk::hostcall {
namespace {

constexpr const char* kTextSignature = "()Ljava/lang/String;";
// Passed as an additional last argument for HostStore::C, whose Java methods take a store name as
// well as the key.
constexpr const char* kSharedStoreName = ".sf.db";

// Expands to one slot for each index from 0 to kHostTextCount - 1, so the number of a HostText
// value is its place in the array. This needs the enum's values to run from 0 without gaps. The
// methods share one signature: no arguments, a String returned.
template <size_t... Index>
std::array<StaticMethodSlot, kHostTextCount> makeTextSlots(std::index_sequence<Index...>) {
  return {{StaticMethodSlot(hostTextMethodName(static_cast<HostText>(Index)), kTextSignature)...}};
}

std::array<StaticMethodSlot, kHostTextCount> textSlots =
    makeTextSlots(std::make_index_sequence<kHostTextCount>());

StaticMethodSlot postSlot("fc7ec8a", "(Ljava/lang/String;[B)[Ljava/lang/Object;");
StaticMethodSlot numberSlot("fa04a0b", "()I");
StaticMethodSlot eventSlot("f4887c4", "(Ljava/lang/String;IILjava/lang/String;)V");
StaticMethodSlot situationSlot("f0100aa", "(Ljava/lang/String;Ljava/lang/String;)V");

struct StoreSlots {
  StaticMethodSlot write;
  StaticMethodSlot remove;
  StaticMethodSlot read;
};

// slotsOf uses the number of a HostStore value as the index, so the rows must stay in the enum's
// order. The signatures in the third row have one more String than the others, for the store name
// that goes with HostStore::C.
StoreSlots storeSlots[] = {
    {{"faeaeb3", "(Ljava/lang/String;Ljava/lang/String;)V"},
     {"f39995a", "(Ljava/lang/String;)V"},
     {"f6a78aa", "(Ljava/lang/String;)Ljava/lang/String;"}},
    {{"f74d83b", "(Ljava/lang/String;Ljava/lang/String;)V"},
     {"f3f5864", "(Ljava/lang/String;)V"},
     {"f4e8f2b", "(Ljava/lang/String;)Ljava/lang/String;"}},
    {{"f01ef2c", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"},
     {"fac9c7d", "(Ljava/lang/String;Ljava/lang/String;)V"},
     {"f6eadf3", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;"}},
};

StoreSlots& slotsOf(HostStore store) { return storeSlots[static_cast<int>(store)]; }

// The method ID, or null with any lookup exception cleared.
jmethodID resolve(JNIEnv* env, StaticMethodSlot& slot) {
  jclass cls = hostClass();
  // Without a host class the slot is not asked, and the callers give their empty result.
  if (cls == nullptr) return nullptr;
  jmethodID id = slot.resolve(env, cls);
  if (id == nullptr) clearPendingException(env);
  return id;
}

// The arguments go into a variadic JNI call that does not convert them, so their number and types
// must match the slot's signature exactly. The result is a local reference that the caller has to
// release.
template <typename... Args>
jobject callObject(JNIEnv* env, StaticMethodSlot& slot, Args... args) {
  jmethodID id = resolve(env, slot);
  if (id == nullptr) return nullptr;
  jobject result = env->CallStaticObjectMethod(hostClass(), id, args...);
  if (clearPendingException(env)) return nullptr;
  return result;
}

template <typename... Args>
void callVoid(JNIEnv* env, StaticMethodSlot& slot, Args... args) {
  jmethodID id = resolve(env, slot);
  if (id == nullptr) return;
  env->CallStaticVoidMethod(hostClass(), id, args...);
  clearPendingException(env);
}

// The text of a returned string, whose reference is deleted.
std::string takeText(JNIEnv* env, jobject result) {
  // The cast is not checked at run time, so only results of methods whose signature returns a
  // String may come here.
  LocalRef<jstring> string(env, static_cast<jstring>(result));
  return javaStringText(env, string.get());
}

// A Java string argument; clears the exception when the VM could not make it.
class StringArg : public LocalRef<jstring> {
 public:
  // Callers must test the object before using it: it is null when the string could not be made,
  // and the exception that would have told them is gone.
  StringArg(JNIEnv* env, const std::string& text) : LocalRef(env, newJavaString(env, text)) {
    if (!*this) clearPendingException(env);
  }
};

// A status of -1 stands for a missing element, an object without intValue(), or an exception
// thrown by it. The method is looked up on the object's own class, so a Long serves as well as an
// Integer.
int32_t replyStatus(JNIEnv* env, jobject status) {
  if (status == nullptr) return -1;
  LocalRef<jclass> cls(env, env->GetObjectClass(status));
  jmethodID intValue = env->GetMethodID(cls.get(), "intValue", "()I");
  if (intValue == nullptr) {
    clearPendingException(env);
    return -1;
  }
  jint value = env->CallIntMethod(status, intValue);
  return clearPendingException(env) ? -1 : value;
}

// A body that is not a byte array reads as empty, rather than aborting the checked runtime.
ByteString replyBody(JNIEnv* env, jobject body) {
  if (body == nullptr) return {};
  LocalRef<jclass> byteArray(env, env->FindClass("[B"));
  if (!byteArray) {
    clearPendingException(env);
    return {};
  }
  if (!env->IsInstanceOf(body, byteArray.get())) return {};
  return javaBytes(env, static_cast<jbyteArray>(body));
}

jobject replyElement(JNIEnv* env, jobjectArray reply, jsize index) {
  // A short reply gives null here instead of an ArrayIndexOutOfBoundsException. With a one-element
  // array, index 1 gives null, and replyBody turns that into an empty body.
  if (index >= env->GetArrayLength(reply)) return nullptr;
  return env->GetObjectArrayElement(reply, index);
}

// The host's reply array. A throwing host counts as no reply: going on with the exception
// pending would be a JNI fault.
jobjectArray callPost(JNIEnv* env, const std::string& url, const ByteString& body) {
  StringArg javaUrl(env, url);
  LocalRef<jbyteArray> javaBody(env, newJavaBytes(env, body));
  // StringArg clears its own exception, but javaBody is a plain LocalRef, so this has to be done
  // here before any further JNI call.
  if (!javaBody) clearPendingException(env);
  if (!javaUrl || !javaBody) return nullptr;
  return static_cast<jobjectArray>(callObject(env, postSlot, javaUrl.get(), javaBody.get()));
}

}  // namespace

std::string text(JNIEnv* env, HostText method) {
  return takeText(env, callObject(env, textSlots[static_cast<int>(method)]));
}

int32_t number(JNIEnv* env) {
  jmethodID id = resolve(env, numberSlot);
  if (id == nullptr) return 0;
  jint value = env->CallStaticIntMethod(hostClass(), id);
  // 0 is returned for a failure and may also be the host's real answer; the caller cannot tell
  // them apart.
  return clearPendingException(env) ? 0 : value;
}

std::unique_ptr<PostReply> post(JNIEnv* env, const std::string& url, const ByteString& body) {
  LocalRef<jobjectArray> reply(env, callPost(env, url, body));
  if (!reply) {
    LOGW("fail to get from java");  // fixed text
    return nullptr;
  }
  LocalRef<jobject> status(env, replyElement(env, reply.get(), 0));
  LocalRef<jobject> content(env, replyElement(env, reply.get(), 1));
  // From here on an answer is returned even if the array's elements are missing or of the wrong
  // kind: the status is then -1 or the body empty. Null is kept for the case that no array came
  // back.
  auto answer = std::make_unique<PostReply>();
  answer->status = replyStatus(env, status.get());
  answer->body = replyBody(env, content.get());
  return answer;
}

void deliverEvent(JNIEnv* env, const std::string& appKey, int32_t type, int32_t code,
                  const std::string& text) {
  StringArg key(env, appKey);
  StringArg detail(env, text);
  if (!key || !detail) return;
  // The order follows eventSlot's signature: String, int, int, String. The casts give the variadic
  // call the jint that "I" stands for.
  callVoid(env, eventSlot, key.get(), static_cast<jint>(type), static_cast<jint>(code), detail.get());
}

void deliverSituation(JNIEnv* env, const std::string& appKey, const std::string& text) {
  StringArg key(env, appKey);
  StringArg result(env, text);
  if (!key || !result) return;
  callVoid(env, situationSlot, key.get(), result.get());
}

void storeWrite(JNIEnv* env, HostStore store, const std::string& name, const std::string& value) {
  StringArg javaName(env, name);
  StringArg javaValue(env, value);
  if (!javaName || !javaValue) return;
  // The two-argument call fits only the first two rows of storeSlots. Leaving out the store name
  // for C would make JNI read an argument that was never passed.
  if (store != HostStore::C) {
    callVoid(env, slotsOf(store).write, javaName.get(), javaValue.get());
    return;
  }
  StringArg storeName(env, kSharedStoreName);
  if (storeName) callVoid(env, slotsOf(store).write, javaName.get(), javaValue.get(), storeName.get());
}

void storeRemove(JNIEnv* env, HostStore store, const std::string& name) {
  StringArg javaName(env, name);
  if (!javaName) return;
  if (store != HostStore::C) {
    callVoid(env, slotsOf(store).remove, javaName.get());
    return;
  }
  StringArg storeName(env, kSharedStoreName);
  if (storeName) callVoid(env, slotsOf(store).remove, javaName.get(), storeName.get());
}

std::string storeRead(JNIEnv* env, HostStore store, const std::string& name) {
  StringArg javaName(env, name);
  if (!javaName) return {};
  // A failed call hands null to takeText, so it reads like an entry whose text is empty.
  if (store != HostStore::C) return takeText(env, callObject(env, slotsOf(store).read, javaName.get()));
  StringArg storeName(env, kSharedStoreName);
  if (!storeName) return {};
  return takeText(env, callObject(env, slotsOf(store).read, javaName.get(), storeName.get()));
}

}  // namespace risk::hostcall
