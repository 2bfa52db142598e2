#include "situation/report_bookkeeping.h"

#include <climits>

namespace risk {
namespace {

int leadingCount(const std::string& text) {
  long long count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    count = count * 10 + (c - '0');
    if (count >= INT_MAX) return INT_MAX;
  }
  return static_cast<int>(count);
}

}  // namespace

std::string nextErrorCount(const std::string& stored, bool answered) {
  if (answered) return "0";
  const int count = leadingCount(stored);
  return std::to_string(count == INT_MAX ? count : count + 1);
}

}  // namespace risk
