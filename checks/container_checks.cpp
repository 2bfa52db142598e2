#include "checks/container_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <string_view>

#include "checks/check_steps.h"
#include "checks/container_material.h"
#include "checks/mapped_files.h"
#include "common/unique_fd.h"
#include "events/report_queue.h"
#include "events/risk_event.h"
#include "hostapi/runtime_context.h"
#include "platform/syscall.h"
#include "platform/system_properties.h"

namespace risk {
namespace {

constexpr uint32_t kReadableParentCode = 9;
constexpr uint32_t kCodeLimit = 32;  // container codes are below it

// "pkg" itself, or an app directory of it ("pkg-1", "pkg-Xb8h==").
bool namesPackage(std::string_view component, std::string_view package) {
  return !package.empty() && component.substr(0, package.size()) == package &&
         (component.size() == package.size() || component[package.size()] == '-');
}

bool matches(const ContainerSign& sign, std::string_view component) {
  return sign.kind == ContainerSignKind::AppPackage ? namesPackage(component, sign.text) : component == sign.text;
}

// The first sign of `kind` that matches a component of `path`; the application's own package is
// none.
const ContainerSign* signInComponents(std::string_view path, ContainerSignKind kind, std::string_view ownPackage) {
  const ContainerSignTable signs = containerSigns();
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view component = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (component.empty() || namesPackage(component, ownPackage)) continue;
    for (size_t i = 0; i < signs.count; ++i) {
      if (signs.entries[i].kind == kind && matches(signs.entries[i], component)) return &signs.entries[i];
    }
  }
  return nullptr;
}

// An Android data root that starts inside the path rather than at its start; sets `at`.
const ContainerSign* nestedDataRoot(const std::string& path, size_t& at) {
  const ContainerSignTable signs = containerSigns();
  for (size_t i = 0; i < signs.count; ++i) {
    const ContainerSign& sign = signs.entries[i];
    if (sign.kind != ContainerSignKind::NestedDataRoot) continue;
    const size_t found = path.find(sign.text, 1);
    if (found != std::string::npos) {
      at = found;
      return &sign;
    }
  }
  return nullptr;
}

void reportProductInDataDirectory(const std::string& packageName, const std::string& dataDirectory) {
  if (const ContainerSign* sign = signInComponents(dataDirectory, ContainerSignKind::AppPackage, packageName)) {
    reportEventf(EVENT_CONTAINER, sign->code, "container package %s in the data directory %s", sign->text,
                 dataDirectory.c_str());
    return;
  }
  size_t at = 0;
  const ContainerSign* root = nestedDataRoot(dataDirectory, at);
  if (root == nullptr) return;
  std::string_view outer(dataDirectory.data(), at);
  outer.remove_prefix(outer.rfind('/') + 1);
  if (const ContainerSign* engine = signInComponents(outer, ContainerSignKind::EngineDirectory, "")) {
    reportEventf(EVENT_CONTAINER, engine->code, "data directory %s nests a data root under %s/", dataDirectory.c_str(),
                 engine->text);
  } else {
    reportEventf(EVENT_CONTAINER, root->code, "data directory %s nests the data root %s", dataDirectory.c_str(),
                 root->text);
  }
}

// One report per code and pass: a container maps many of its files.
bool firstTime(std::bitset<kCodeLimit>& reported, uint32_t code) {
  if (code >= kCodeLimit || reported.test(code)) return false;
  reported.set(code);
  return true;
}

bool canList(const std::string& directory) {
  UniqueFd fd(sys::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), &sys::close);
  if (!fd) return false;
  alignas(8) char entries[1024];
  return sys::getdents64(fd.get(), entries, sizeof entries) > 0;
}

// The nearest parent of the data directory that this process can list. Top-level directories
// (/data, /mnt) are left out: what they list is not the applications' data.
void reportReadableParent(const std::string& dataDirectory) {
  if (dataDirectory.empty() || dataDirectory[0] != '/') return;
  std::string path = dataDirectory;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0; slash = path.rfind('/')) {
    path.resize(slash);
    if (path.rfind('/') == 0) return;
    if (canList(path)) {
      reportEventf(EVENT_CONTAINER, kReadableParentCode, "parent directory %s of the data directory can be listed",
                   path.c_str());
      return;
    }
  }
}

bool fileExists(const char* path) { return sys::access(path, F_OK) == 0; }

// The entry of init's environment that starts with `prefix`, or "".
std::string initEnvironmentEntry(std::string_view prefix) {
  UniqueFd fd(sys::open("/proc/1/environ", O_RDONLY | O_CLOEXEC), &sys::close);
  if (!fd) return "";
  char environment[4096];
  size_t size = 0;
  while (size < sizeof environment) {
    const ssize_t count = sys::read(fd.get(), environment + size, sizeof environment - size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    size += static_cast<size_t>(count);
  }
  std::string_view entries(environment, size);
  while (!entries.empty()) {
    const size_t end = entries.find('\0');
    const std::string_view entry = entries.substr(0, end);
    if (entry.substr(0, prefix.size()) == prefix) return std::string(entry);
    entries = end == std::string_view::npos ? std::string_view() : entries.substr(end + 1);
  }
  return "";
}

// The first sign of a named runtime, which decides alone, with what was found; null when none.
const RuntimeSign* namedRuntimeSign(std::string& found) {
  const RuntimeSignTable signs = androidContainerRuntimeSigns();
  for (size_t i = 0; i < signs.count; ++i) {
    const RuntimeSign& sign = signs.entries[i];
    std::string value;
    if (sign.kind == RuntimeSignKind::RuntimeFile && fileExists(sign.text)) {
      found = sign.text;
      return &sign;
    }
    if (sign.kind == RuntimeSignKind::RuntimeProperty && platform::readPropertyValue(sign.text, value)) {
      found = std::string("property ") + sign.text + "=" + value;
      return &sign;
    }
  }
  return nullptr;
}

// The Android system files, when every one of them exists; else "".
std::string androidSystemFiles() {
  const RuntimeSignTable signs = androidContainerRuntimeSigns();
  std::string found;
  for (size_t i = 0; i < signs.count; ++i) {
    const RuntimeSign& sign = signs.entries[i];
    if (sign.kind != RuntimeSignKind::AndroidSystemFile) continue;
    if (!fileExists(sign.text)) return "";
    found += found.empty() ? sign.text : std::string(", ") + sign.text;
  }
  return found;
}

// The first sign of a Linux container (of any system), with what was found; null when none.
const RuntimeSign* linuxContainer(std::string& found) {
  const RuntimeSignTable signs = androidContainerRuntimeSigns();
  for (size_t i = 0; i < signs.count; ++i) {
    const RuntimeSign& sign = signs.entries[i];
    if (sign.kind == RuntimeSignKind::LinuxContainerFile && fileExists(sign.text)) {
      found = sign.text;
      return &sign;
    }
    if (sign.kind == RuntimeSignKind::InitEnvironment) {
      found = initEnvironmentEntry(sign.text);
      if (!found.empty()) return &sign;
    }
  }
  return nullptr;
}

}  // namespace

std::string linuxContainerSign() {
  std::string found;
  const RuntimeSign* sign = linuxContainer(found);
  return sign == nullptr ? "" : found + " (" + sign->runtime + ")";
}

void checkDataDirectory(const std::string& packageName, const std::string& dataDirectory) {
  if (dataDirectory.empty()) return;
  reportProductInDataDirectory(packageName, dataDirectory);
  reportReadableParent(dataDirectory);
}

void checkMappedFiles(const std::string& packageName) {
  std::bitset<kCodeLimit> reported;
  forEachMappedFile([&](const std::string& path) {
    std::string_view name(path);
    name.remove_prefix(name.rfind('/') + 1);
    const ContainerSign* library = signInComponents(name, ContainerSignKind::Library, "");
    if (library != nullptr && firstTime(reported, library->code)) {
      reportEventf(EVENT_CONTAINER, library->code, "container library %s mapped from %s", library->text, path.c_str());
    }
    const ContainerSign* package = signInComponents(path, ContainerSignKind::AppPackage, packageName);
    if (package != nullptr && firstTime(reported, package->code)) {
      reportEventf(EVENT_CONTAINER, package->code, "container package %s in the mapped file %s", package->text,
                   path.c_str());
    }
    return true;
  });
}

void checkAndroidContainerRuntime() {
  std::string found;
  if (const RuntimeSign* named = namedRuntimeSign(found)) {
    reportEventf(EVENT_CONTAINER, named->code, "Android container runtime %s: %s", named->runtime, found.c_str());
    return;
  }
  // A Linux container alone is no sign (the machines that build and test this library run in
  // one); one that holds an Android system is.
  const RuntimeSign* container = linuxContainer(found);
  if (container == nullptr) return;
  const std::string android = androidSystemFiles();
  if (android.empty()) return;
  reportEventf(EVENT_CONTAINER, container->code, "Android system (%s) in a Linux container: %s (%s)", android.c_str(),
               found.c_str(), container->runtime);
}

void checkContainerSigns(const std::string& packageName, const std::string& dataDirectory) {
  checkDataDirectory(packageName, dataDirectory);
  checkMappedFiles(packageName);
  checkAndroidContainerRuntime();
}

void runContainerChecks() {
  const RuntimeContext& context = runtimeContext();
  checkContainerSigns(context.packageName, context.dataDirectory);
}

}  // namespace risk
