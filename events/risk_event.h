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

}  // namespace risk
