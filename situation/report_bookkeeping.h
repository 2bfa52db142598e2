#pragma once
// The stored bookkeeping of situation reports: when the latest was attempted and how many in a
// row went unanswered. Fixed names: stored values of earlier runs hold them.
#include <string>

namespace risk {

inline constexpr char kSituationUpTimeName[] = "SITUATION_UP_TIME";
inline constexpr char kSituationErrorCountName[] = "SITUATION_ERROR_COUNT";

// The count to store after a report: "0" when it was answered, else the stored count + 1. The
// stored text's leading digits count (none: 0); a count too large for an int stays at its
// largest value instead of wrapping to a negative one.
std::string nextErrorCount(const std::string& stored, bool answered);

}  // namespace risk
