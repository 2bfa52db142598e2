#pragma once
// One record of the event list.
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace risk {

struct FreeText {
  void operator()(char* text) const { std::free(text); }
};
// A malloc'ed NUL-terminated copy; null only when the copy could not be made.
using OwnedText = std::unique_ptr<char, FreeText>;

struct RiskEvent {
  bool delivered = false;
  uint64_t serial = 0;  // tells a record from a later one in the same slot
  int64_t ts = 0;  // latest occurrence, ms since the epoch
  uint32_t event = 0;
  uint32_t code = 0;
  OwnedText msg;
};

// Event types.
constexpr uint32_t EVENT_DEBUG = 1;
constexpr uint32_t EVENT_EMULATOR = 3;
constexpr uint32_t EVENT_PACKAGE = 4;
constexpr uint32_t EVENT_HOOK = 5;
constexpr uint32_t EVENT_DUMP = 6;
constexpr uint32_t EVENT_IDENTITY = 7;
constexpr uint32_t EVENT_ROOT = 8;
constexpr uint32_t EVENT_CONTAINER = 9;
constexpr uint32_t EVENT_HOST = 1000;

struct EventTypeInfo {
  uint32_t type;
  const char* name;
  const char* meaning;
};

// Every event type, for logs, guides and tools.
inline constexpr EventTypeInfo kEventTypes[] = {
    {EVENT_DEBUG, "EVENT_DEBUG", "debugging or tracing of the process"},
    {EVENT_EMULATOR, "EVENT_EMULATOR", "the device is an emulator; the code names the emulator family"},
    {EVENT_PACKAGE, "EVENT_PACKAGE", "the application's package file is malformed (tampered)"},
    {EVENT_HOOK, "EVENT_HOOK", "a hooking or instrumentation framework is present; the code names it"},
    {EVENT_DUMP, "EVENT_DUMP", "a memory-dumping or unpacking tool is at work"},
    {EVENT_IDENTITY, "EVENT_IDENTITY",
     "the process runs as a dual-app user, or another instance of the application meets it"},
    {EVENT_ROOT, "EVENT_ROOT", "the device is rooted"},
    {EVENT_CONTAINER, "EVENT_CONTAINER", "the application runs inside a virtual-app container or a broken sandbox"},
    {EVENT_HOST, "EVENT_HOST", "reported by the host"},
};

struct EventCodeInfo {
  uint32_t type;
  uint32_t code;
  const char* meaning;
};

// The codes whose meaning is fixed, for logs, guides and tools. The codes that name a product
// (an emulator family, a framework, a tool, a container) are tabled with their short names by the
// checks that report them.
inline constexpr EventCodeInfo kEventCodes[] = {
    {EVENT_DEBUG, 1, "a tracer is attached to the process"},
    {EVENT_DEBUG, 16, "the application is built debuggable, or a Java debugger is connected"},
    {EVENT_DEBUG, 17, "the kernel's process-tracing facility behaves abnormally"},
    {EVENT_PACKAGE, 0, "the package file does not start as a zip archive"},
    {EVENT_HOOK, 37, "an analysis tool's package is installed"},
    {EVENT_HOOK, 38, "code injected at run time"},
    {EVENT_HOOK, 40, "a system library is mapped writable and executable"},
    {EVENT_HOOK, 41, "executable code is mapped from shared storage"},
    {EVENT_HOOK, 50, "a hooking framework's marker file exists"},
    {EVENT_HOOK, 52, "a C library or loader function is patched in memory (an inline hook)"},
    {EVENT_DUMP, 1, "another party opens the process's memory files"},
    {EVENT_IDENTITY, 2, "another instance of the application (its app id under another user) meets it on its private local socket"},
    {EVENT_IDENTITY, 3, "the process runs as the secondary user of a dual-app feature"},
    {EVENT_ROOT, 2, "the system build is signed with test keys"},
    {EVENT_ROOT, 3, "a superuser binary or superuser package is present"},
    {EVENT_ROOT, 5, "the debugging bridge runs as root, or a root-access setting is on"},
    {EVENT_ROOT, 6, "a systemless root manager's files, mounts or mappings are present"},
    {EVENT_ROOT, 9, "a root-hiding module's traces are present (the C library hides a root path, read-only properties rewritten after boot)"},
    {EVENT_ROOT, 33, "a kernel-based root solution is present"},
    {EVENT_CONTAINER, 9, "the package file can be deleted, or a parent directory of the data directory can be listed"},
    {EVENT_HOST, 1, "the host reports a phone call"},
    {EVENT_HOST, 3, "the host reports a text"},
    {EVENT_HOST, 4, "the host reports a text"},
};

}  // namespace risk
