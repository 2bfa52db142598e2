// The shared library's one exported symbol. It lives outside the module archives because
// --exclude-libs,ALL keeps every archive symbol out of the dynamic table.
#include "host/native_entry.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  return risk::onLibraryLoad(vm);
}
