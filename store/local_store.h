#pragma once
// Small named values kept across restarts in five redundant copies.
#include <string>

namespace risk {

class LocalStore {
 public:
  LocalStore();
  ~LocalStore();
  LocalStore(const LocalStore&) = delete;
  LocalStore& operator=(const LocalStore&) = delete;

  // The value of the name, "" when stored nowhere.
  std::string getEntry(const std::string& name);
  // Writes the value to every copy; the empty value removes the name.
  void putEntry(const std::string& name, const std::string& value);
};

}  // namespace risk
