#include "host/executable_machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include "host/jni_local_ref.h"
#include "platform/log.h"

namespace risk {
namespace {

constexpr const char* kExecutablePath = "/proc/self/exe";
constexpr size_t kMachineOffset = 18;
constexpr size_t kElfHeaderBytes = 52;
constexpr int32_t kMachineX86 = 3;
constexpr int32_t kMachineX86_64 = 62;

std::atomic<int32_t> machine{0};

// The one byte at the machine offset, read inside the caller's local frame; 0 on any failure.
int32_t readMachineByteInJava(JNIEnv* env) {
  jclass fileClass = env->FindClass("java/io/RandomAccessFile");
  if (fileClass == nullptr) return 0;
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
  if (clearPendingException(env)) value = 0;
  env->CallVoidMethod(file, close);
  clearPendingException(env);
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

int32_t machineThroughFile() {
  int fd = ::open(kExecutablePath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  unsigned char header[kElfHeaderBytes];
  ssize_t got = ::read(fd, header, sizeof header);
  ::close(fd);
  return got > 0 ? elfMachine(header, static_cast<size_t>(got)) : 0;
}

}  // namespace

int32_t elfMachine(const unsigned char* header, size_t size) {
  if (size < kMachineOffset + 2) return 0;
  return header[kMachineOffset] | (header[kMachineOffset + 1] << 8);
}

int32_t executableMachine() { return machine.load(std::memory_order_relaxed); }

bool runsTranslated() {
  const int32_t value = executableMachine();
  return value == kMachineX86 || value == kMachineX86_64;
}

void detectExecutableMachine(JNIEnv* env) {
  int32_t value = machineThroughJava(env);
  if (value == 0) value = machineThroughFile();
  machine.store(value, std::memory_order_relaxed);
  if (runsTranslated()) LOGW("we are in libhoudini or libndk_translate");
}

}  // namespace risk
