#pragma once
// Reads the IMEI out of the parcel dump printed by "service call iphonesubinfo 1": the quoted
// text column, where each UTF-16 character shows as the character and a '.'.
#include <string>

namespace risk {

class PhoneParcelParser {
 public:
  // Offers one line of the dump (shorter lines than the text column are ignored).
  void feedLine(const char* line);
  // True once the first two groups (4 and 8 characters) were read and every character read is
  // a hexadecimal digit (an IMEI, or a MEID): a refusal's message text is not an identifier.
  bool complete() const;
  // The characters read so far (15 for a whole IMEI).
  std::string digits() const { return std::string(result_); }

 private:
  int state_ = 0;
  char result_[16] = {};
};

}  // namespace risk
