// Preloaded into a child JVM: refuses every thread whose start routine lies in the library whose
// path contains RISK_REFUSE_THREADS_OF, with EAGAIN, as a process at its thread limit is refused;
// every other thread (the JVM's, the C++ runtime's for std::thread) starts as usual.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

typedef int (*CreateFunction)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

static int refused(void* (*start)(void*)) {
  const char* library = getenv("RISK_REFUSE_THREADS_OF");
  Dl_info info;
  return library != NULL && *library != '\0' && dladdr((void*)start, &info) != 0 && info.dli_fname != NULL &&
         strstr(info.dli_fname, library) != NULL;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
  static CreateFunction next;
  CreateFunction create = __atomic_load_n(&next, __ATOMIC_ACQUIRE);
  if (create == NULL) {
    create = (CreateFunction)dlsym(RTLD_NEXT, "pthread_create");
    __atomic_store_n(&next, create, __ATOMIC_RELEASE);
  }
  if (refused(start)) return EAGAIN;
  return create(thread, attributes, start, argument);
}
