#include "checks/check_coverage.h"

#include <cstring>
#include <mutex>

namespace risk {
namespace {

// Never destroyed: check threads may still report while the process exits.
struct CoverageRecord {
  std::mutex mutex;
  std::vector<CoverageEntry> entries;
};

CoverageRecord& record() {
  static auto* coverage = new CoverageRecord();
  return *coverage;
}

const char* stateName(Coverage state) {
  switch (state) {
    case Coverage::Ran: return "ran";
    case Coverage::Refused: return "refused";
    case Coverage::Blinded: return "blinded";
    case Coverage::Unsupported: return "unsupported";
  }
  return "?";
}

}  // namespace

void recordCoverage(const char* check, Coverage state, int error, const char* detail) {
  CoverageRecord& coverage = record();
  std::lock_guard<std::mutex> lock(coverage.mutex);
  for (CoverageEntry& entry : coverage.entries) {
    if (entry.check == check) {
      entry = CoverageEntry{check, state, error, detail};
      return;
    }
  }
  coverage.entries.push_back(CoverageEntry{check, state, error, detail});
}

std::vector<CoverageEntry> coverageEntries() {
  CoverageRecord& coverage = record();
  std::lock_guard<std::mutex> lock(coverage.mutex);
  return coverage.entries;
}

bool coverageOf(const char* check, CoverageEntry& found) {
  for (CoverageEntry& entry : coverageEntries()) {
    if (entry.check == check) {
      found = std::move(entry);
      return true;
    }
  }
  return false;
}

std::string coverageGapsText() {
  std::string text = "environment checks: not run:";
  bool any = false;
  for (const CoverageEntry& entry : coverageEntries()) {
    if (entry.state == Coverage::Ran) continue;
    text += any ? ", " : " ";
    any = true;
    text += entry.check + " " + stateName(entry.state);
    if (entry.error != 0) text += std::string(" ") + std::strerror(entry.error);
    if (!entry.detail.empty()) text += " (" + entry.detail + ")";
  }
  return any ? text : text + " none";
}

}  // namespace risk
