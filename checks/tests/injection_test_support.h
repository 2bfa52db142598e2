#pragma once
// What the injection and scan tests share: the fixture library (checks/tests/fixture), opened
// from the build tree or from a copy placed where a test wants it, and its calls.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace risk::testing {

class InjectionFixture {
 public:
  // Opened by the test itself, whose own loader calls are not watched.
  explicit InjectionFixture(const std::string& path) : path_(path), handle_(::dlopen(path.c_str(), RTLD_NOW)) {}
  InjectionFixture(std::string path, void* handle) : path_(std::move(path)), handle_(handle) {}

  // A copy of the built fixture at `path`, for a library of another name or place.
  static std::string copyTo(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(CHECKS_INJECTION_FIXTURE, path, std::filesystem::copy_options::overwrite_existing);
    return path;
  }

  bool loaded() const { return handle_ != nullptr; }
  const std::string& path() const { return path_; }

  // The address of the anonymous code its thread started at, or null when it did not run.
  void* startAnonymousThread() const { return call<void* (*)()>("fixture_start_anonymous_thread")(); }
  // COUNT threads from one page of anonymous code that stays mapped: its address, or null.
  void* startAnonymousThreads(int count) const { return call<void* (*)(int)>("fixture_start_anonymous_threads")(count); }
  // Threads from two adjacent pages of code that the kernel merges into one mapping between the
  // two starts: the first page's address (the second's at `second`), or null.
  void* startThreadsFromMergedPages(void*& second) const {
    return call<void* (*)(void**)>("fixture_start_threads_from_merged_pages")(&second);
  }
  // A thread from code in the file `file`, mapped without the loader: its address, or null.
  void* startFileThread(const std::string& file) const {
    return call<void* (*)(const char*)>("fixture_start_file_thread")(file.c_str());
  }
  bool startLibraryThread() const { return call<int (*)()>("fixture_start_library_thread")() == 0; }
  // Loads a library through this one's dlopen, the call the library monitor watches.
  InjectionFixture open(const std::string& path) const {
    return InjectionFixture(path, call<void* (*)(const char*)>("fixture_open")(path.c_str()));
  }
  bool mapWritableCode(const std::string& file) const {
    return call<int (*)(const char*)>("fixture_map_writable_code")(file.c_str()) == 0;
  }
  bool mapMemoryFile(const std::string& name) const {
    return call<int (*)(const char*)>("fixture_map_memory_file")(name.c_str()) == 0;
  }
  bool startNamedThread(const std::string& name) const {
    return call<int (*)(const char*)>("fixture_start_named_thread")(name.c_str()) == 0;
  }
  // Makes the C library's strstr jump into the fixture, for the rest of the process.
  bool patchStrstr() const { return call<int (*)()>("fixture_patch_strstr")() == 0; }

 private:
  template <typename Function>
  Function call(const char* name) const {
    return reinterpret_cast<Function>(::dlsym(handle_, name));
  }

  std::string path_;
  void* handle_;
};

// Runs `body` (a text: "ok" or the problems found) in a forked child, for what lasts as long as
// the process (installed replacements, the armed watch, mappings).
#define EXPECT_IN_CHILD(body)                                 \
  EXPECT_EXIT(                                                \
      {                                                       \
        std::fprintf(stderr, "result: %s\n", (body).c_str()); \
        std::fflush(stderr);                                  \
        std::_Exit(0);                                        \
      },                                                      \
      ::testing::ExitedWithCode(0), "result: ok")

// "%p" of an address, as the watch's texts write it.
inline std::string addressText(const void* address) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", address);
  return text;
}

}  // namespace risk::testing
