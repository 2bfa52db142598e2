#pragma once
// Material of the container checks (type 9): what shows that the application runs inside a
// virtual-app container, and inside a Linux container runtime for Android.
#include <cstddef>
#include <cstdint>

namespace risk {

enum class ContainerSignKind {
  AppPackage,       // a container app's package name as a path component ("pkg" or "pkg-...")
  Library,          // a container engine's native library, by file name
  EngineDirectory,  // the directory under which an engine nests its guests' data roots
  NestedDataRoot,   // an Android data root inside the data directory, engine unknown
};

struct ContainerSign {
  ContainerSignKind kind;
  const char* text;
  uint32_t code;
};

struct ContainerSignTable {
  const ContainerSign* entries;
  size_t count;
};

ContainerSignTable containerSigns();

enum class RuntimeSignKind {
  RuntimeFile,         // a file of a named runtime: decides alone
  RuntimeProperty,     // a system property a named runtime sets: decides alone
  LinuxContainerFile,  // a file a Linux container engine puts in its containers
  InitEnvironment,     // a variable in init's environment that a container engine sets
  AndroidSystemFile,   // a file every Android system has
};

struct RuntimeSign {
  RuntimeSignKind kind;
  const char* text;
  const char* runtime;  // who leaves the sign
  uint32_t code;
};

struct RuntimeSignTable {
  const RuntimeSign* entries;
  size_t count;
};

RuntimeSignTable androidContainerRuntimeSigns();

}  // namespace risk
