#pragma once
// What each check could see. A check that finds nothing may have looked, been refused by the
// system, been blinded by another party, or have no way to look on this device: "no event" means
// "clean" only for the first. Each check reports its state here with one call; the end of the
// first pass logs those that did not run.
#include <string>
#include <vector>

namespace risk {

enum class Coverage { Ran, Refused, Blinded, Unsupported };

struct CoverageEntry {
  std::string check;
  Coverage state = Coverage::Ran;
  int error = 0;       // the errno of a refusal, else 0
  std::string detail;  // what blinded it, or why it cannot run here
};

// From any thread; a later call for the same check replaces the earlier one.
void recordCoverage(const char* check, Coverage state, int error = 0, const char* detail = "");

// The entries in the order their checks first reported.
std::vector<CoverageEntry> coverageEntries();
// The check's entry; false when it has not reported.
bool coverageOf(const char* check, CoverageEntry& entry);

// "environment checks: not run: CHECK STATE (DETAIL), ..." or "... not run: none".
std::string coverageGapsText();

}  // namespace risk
