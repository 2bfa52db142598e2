#pragma once
// Risk events held by the SDK: merged, counted, turned into risk codes, delivered to the host.
#include <cstdint>
#include <string>

namespace risk {

class RiskSdk;

class EventList {
 public:
  explicit EventList(RiskSdk* owner);
  virtual ~EventList();

  void addEvent(uint32_t type, uint32_t code, const char* text);
  void enableDelivery();
  virtual std::string stateText();
  std::string historyJson();

 protected:
  RiskSdk* owner_;
};

class AndroidEventList : public EventList {
 public:
  using EventList::EventList;
};

}  // namespace risk
