/*
 * Finds the machine number in the running executable's ELF header, through Java file access first
 * and natively when that gives 0. Zero means "not known" throughout the Java path, so a failure at
 * any step there leads to the native reading. The result is recorded before the platform layer is
 * asked whether the process runs translated.
 */
#include "host/executable_machine.h"

#include "host/jni_local_ref.h"
#include "platform/executable_machine.h"
#include "platform/log.h"

namespace risk {
namespace {

constexpr const char* kExecutablePath = "/proc/self/exe";
// In an ELF header the two-byte e_machine field starts at offset 18. In a little-endian file its
// low byte comes first, so a single read() gives 183 for AArch64 or 62 for x86-64.
constexpr size_t kMachineOffset = 18;

// The one byte at the machine offset, read inside the caller's local frame; 0 on any failure.
int32_t readMachineByteInJava(JNIEnv* env) {
  jclass fileClass = env->FindClass("java/io/RandomAccessFile");
  if (fileClass == nullptr) return 0;
  // Each lookup runs only if the one before it succeeded, as JNI lookups must not be made with an
  // exception pending. A null close therefore stands for a failure anywhere in the chain.
  jmethodID open = env->GetMethodID(fileClass, "<init>", "(Ljava/lang/String;Ljava/lang/String;)V");
  jmethodID seek = open ? env->GetMethodID(fileClass, "seek", "(J)V") : nullptr;
  jmethodID read = seek ? env->GetMethodID(fileClass, "read", "()I") : nullptr;
  jmethodID close = read ? env->GetMethodID(fileClass, "close", "()V") : nullptr;
  if (close == nullptr) return 0;
  jstring path = env->NewStringUTF(kExecutablePath);
  jstring mode = path ? env->NewStringUTF("r") : nullptr;
  if (mode == nullptr) return 0;
  jobject file = env->NewObject(fileClass, open, path, mode);
  if (file == nullptr || env->ExceptionCheck()) return 0;
  env->CallVoidMethod(file, seek, static_cast<jlong>(kMachineOffset));
  jint value = env->ExceptionCheck() ? 0 : env->CallIntMethod(file, read);
  // Cleared before close is called, so that the file is closed even when seek or read threw.
  if (clearPendingException(env)) value = 0;
  env->CallVoidMethod(file, close);
  clearPendingException(env);
  // read() returns -1 at the end of the file, which becomes 0 here.
  return value > 0 ? value : 0;
}

int32_t machineThroughJava(JNIEnv* env) {
  if (env->PushLocalFrame(20) != JNI_OK) {
    clearPendingException(env);
    return 0;
  }
  int32_t value = readMachineByteInJava(env);
  clearPendingException(env);
  env->PopLocalFrame(nullptr);
  return value;
}

}  // namespace

void detectExecutableMachine(JNIEnv* env) {
  int32_t value = machineThroughJava(env);
  if (value == 0) value = platform::readExecutableMachine();
  platform::recordExecutableMachine(value);
  if (platform::runsTranslated()) LOGW("we are in libhoudini or libndk_translate");
}

}  // namespace risk
