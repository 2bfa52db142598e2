/*
 * Gathers up to 15 characters from dump lines fed in printed order: 4, then 8, then 3. A group
 * that matches only in part does not advance the state, so the next line is tried for the same
 * group and overwrites what was written. Ask complete() before using digits(), which also returns
 * partial text.
 */
#include "collect/phone_parcel.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace risk {
namespace {

constexpr size_t kTextColumn = 50;

#define RISK_PARCEL_SKIP "%*[^a-zA-Z0-9]"
#define RISK_PARCEL_CHAR "%1[a-zA-Z0-9]."

}  // namespace

void PhoneParcelParser::feedLine(const char* line) {
  if (line == nullptr || std::strlen(line) < kTextColumn) return;
  const char* text = line + kTextColumn;
  char* r = result_;
  // Each group writes its character and a terminator, which the next group overwrites.
  if (state_ == 0) {
    // The skip needs at least one character that is neither letter nor digit before the first
    // character.
    const int matched = std::sscanf(text, RISK_PARCEL_SKIP RISK_PARCEL_CHAR RISK_PARCEL_CHAR
                                    RISK_PARCEL_CHAR RISK_PARCEL_CHAR, r, r + 1, r + 2, r + 3);
    if (matched == 4) state_ = 1;
  } else if (state_ == 1) {
    const int matched = std::sscanf(
        text,
        RISK_PARCEL_SKIP RISK_PARCEL_CHAR RISK_PARCEL_CHAR RISK_PARCEL_CHAR RISK_PARCEL_CHAR
            RISK_PARCEL_CHAR RISK_PARCEL_CHAR RISK_PARCEL_CHAR RISK_PARCEL_CHAR,
        r + 4, r + 5, r + 6, r + 7, r + 8, r + 9, r + 10, r + 11);
    if (matched == 8) state_ = 2;
  } else {
    std::sscanf(text, RISK_PARCEL_SKIP RISK_PARCEL_CHAR RISK_PARCEL_CHAR RISK_PARCEL_CHAR, r + 12,
                r + 13, r + 14);
  }
  result_[15] = '\0';
}

bool PhoneParcelParser::complete() const {
  // State 2 means 12 characters were read; the last three are not required.
  if (state_ != 2) return false;
  for (const char* c = result_; *c != '\0'; ++c) {
    if (!std::isxdigit(static_cast<unsigned char>(*c))) return false;
  }
  return true;
}

}  // namespace risk
