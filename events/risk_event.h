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
     "the process runs under an unexpected user, or a process of another uid talks to it"},
    {EVENT_ROOT, "EVENT_ROOT", "the device is rooted"},
    {EVENT_CONTAINER, "EVENT_CONTAINER", "the application runs inside a virtual-app container or a broken sandbox"},
    {EVENT_HOST, "EVENT_HOST", "reported by the host"},
};

}  // namespace risk
