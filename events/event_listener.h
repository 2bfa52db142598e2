#pragma once
// Who hears of the events the list delivers: the SDK object, which hands each one to its
// applications.
#include <cstdint>

namespace risk {

class EventListener {
 public:
  virtual int broadcastEvent(uint32_t type, uint32_t code, const char* detail) = 0;

 protected:
  ~EventListener() = default;
};

}  // namespace risk
