// Linux stand-in for the property area, fed by the file named in RISK_SYSTEM_PROPERTIES.
#include "platform/properties.h"
#include "platform/property_lookups.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

struct risk::platform::PropertyInfo {
  std::string name;
  std::string value;
  uint32_t serial = 0;
  bool present = false;
  uint32_t boot = 0;  // the boot that added it
};

namespace risk::platform {
namespace {

constexpr uint32_t kLongValueFlag = 1u << 16;

struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  bool operator==(const FileStamp& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

class PropertyArea {
 public:
  static PropertyArea& instance() {
    static PropertyArea* area = new PropertyArea();  // never destroyed: handles stay valid
    return *area;
  }

  const PropertyInfo* find(const char* name) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++lookups_[name];
    refreshLocked();
    auto it = byName_.find(name);
    return it != byName_.end() && it->second->present ? it->second : nullptr;
  }

  void read(const PropertyInfo* info, std::string& name, std::string& value, uint32_t& serial) {
    std::lock_guard<std::mutex> lock(mutex_);
    refreshLocked();
    name = info->name;
    value = info->value;
    serial = info->serial;
  }

  unsigned lookups(const char* name) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = lookups_.find(name);
    return it != lookups_.end() ? it->second : 0;
  }

  uint32_t serialOf(const PropertyInfo* info) {
    std::lock_guard<std::mutex> lock(mutex_);
    refreshLocked();
    return info != nullptr ? info->serial : globalSerial_;
  }

 private:
  static FileStamp stampOf(const char* path) {
    FileStamp stamp;
    struct stat st {};
    if (path != nullptr && ::stat(path, &st) == 0) {
      stamp.exists = true;
      stamp.device = st.st_dev;
      stamp.inode = st.st_ino;
      stamp.size = st.st_size;
      stamp.modified = st.st_mtim;
    }
    return stamp;
  }

  static std::map<std::string, std::string> parseFile(const char* path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const auto equals = line.find('=');
      if (line.empty() || line[0] == '#' || equals == std::string::npos || equals == 0) continue;
      values.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return values;
  }

  void refreshLocked() {
    const char* path = std::getenv("RISK_SYSTEM_PROPERTIES");
    const FileStamp stamp = stampOf(path);
    // Another file stands for another device, booted afresh: its properties count as added.
    const std::string source = path != nullptr ? path : "";
    if (!loaded_ || source != source_) ++boot_;
    else if (stamp == stamp_) return;
    loaded_ = true;
    source_ = source;
    stamp_ = stamp;
    const auto values = stamp.exists ? parseFile(path) : std::map<std::string, std::string>{};
    for (auto& [name, info] : byName_) {
      if (info->present && values.find(name) == values.end()) {
        info->present = false;
        changed(*info);
      }
    }
    for (const auto& [name, value] : values) {
      auto it = byName_.find(name);
      PropertyInfo* info;
      if (it == byName_.end()) {
        info = &storage_.emplace_back();
        info->name = name;
        byName_.emplace(name, info);
      } else {
        info = it->second;
      }
      const bool added = info->boot != boot_;
      if (added || !info->present || info->value != value) {
        info->present = true;
        info->value = value;  // whole: long "ro." values reach readers through the callback
        if (added) {
          info->boot = boot_;
          info->serial = serialAtAdd(value);
          ++globalSerial_;
        } else {
          changed(*info);
        }
      }
    }
  }

  // Serials as bionic keeps them: the value's length in the top byte (a long value has the long
  // flag instead) and a counter that each write after the property was added moves on by two.
  static uint32_t serialAtAdd(const std::string& value) {
    return value.size() < kPropertyValueMax ? static_cast<uint32_t>(value.size()) << 24 : kLongValueFlag;
  }

  void changed(PropertyInfo& info) {
    const uint32_t length = info.value.size() < kPropertyValueMax ? static_cast<uint32_t>(info.value.size()) : 0;
    info.serial = (length << 24) | ((info.serial + 2) & 0xffffff);
    ++globalSerial_;
  }

  std::mutex mutex_;
  bool loaded_ = false;
  uint32_t boot_ = 0;
  std::string source_;
  FileStamp stamp_;
  std::deque<PropertyInfo> storage_;
  std::map<std::string, PropertyInfo*> byName_;
  uint32_t globalSerial_ = 0;
  std::map<std::string, unsigned> lookups_;
};

}  // namespace

const PropertyInfo* findProperty(const char* name) {
  return name != nullptr ? PropertyArea::instance().find(name) : nullptr;
}

unsigned propertyLookups(const char* name) { return PropertyArea::instance().lookups(name); }

bool hasReadCallback() { return true; }

void readPropertyCallback(const PropertyInfo* info, PropertyCallback callback, void* cookie) {
  if (info == nullptr || callback == nullptr) return;
  std::string name, value;
  uint32_t serial = 0;
  PropertyArea::instance().read(info, name, value, serial);
  callback(cookie, name.c_str(), value.c_str(), serial);
}

int readProperty(const PropertyInfo* info, std::string& name, std::string& value) {
  if (info == nullptr) return 0;
  uint32_t serial = 0;
  PropertyArea::instance().read(info, name, value, serial);
  // The older read copies into fixed buffers, as on the device.
  if (name.size() > kPropertyValueMax - 1) name.resize(kPropertyValueMax - 1);
  if (value.size() > kPropertyValueMax - 1) value.resize(kPropertyValueMax - 1);
  return static_cast<int>(value.size());
}

bool waitProperty(const PropertyInfo* info, uint32_t oldSerial, uint32_t* newSerial,
                  const timespec* timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = timeout == nullptr
                            ? Clock::time_point::max()
                            : Clock::now() + std::chrono::seconds(timeout->tv_sec) +
                                  std::chrono::nanoseconds(timeout->tv_nsec);
  for (;;) {
    const uint32_t serial = PropertyArea::instance().serialOf(info);
    if (serial != oldSerial) {
      if (newSerial != nullptr) *newSerial = serial;
      return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int getProperty(const char* name, char value[kPropertyValueMax]) {
  value[0] = '\0';
  const PropertyInfo* info = findProperty(name);
  if (info == nullptr) return 0;
  std::string ignoredName, text;
  readProperty(info, ignoredName, text);
  std::memcpy(value, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}

}  // namespace risk::platform
