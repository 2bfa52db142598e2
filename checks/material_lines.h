#pragma once
// Detection material written as text, one entry a line: "CODE ENTRY", CODE being the event code
// the entry reports. Text keeps the tables free of pointers, which would each cost the library a
// relocation.
#include <cstdint>
#include <string>
#include <string_view>

namespace risk {

// What a check found for one code: the code and the text naming what was found.
struct MaterialFinding {
  uint32_t code;
  std::string text;
};

class MaterialLines {
 public:
  explicit MaterialLines(std::string_view text) : rest_(text) {}

  // The next entry's code and the rest of its line; false after the last line.
  bool next(uint32_t& code, std::string_view& entry) {
    while (!rest_.empty()) {
      const size_t end = rest_.find('\n');
      std::string_view line = rest_.substr(0, end);
      rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
      const size_t space = line.find(' ');
      if (space == std::string_view::npos) continue;
      code = 0;
      for (const char digit : line.substr(0, space)) code = code * 10 + static_cast<uint32_t>(digit - '0');
      entry = line.substr(space + 1);
      return true;
    }
    return false;
  }

 private:
  std::string_view rest_;
};

}  // namespace risk
