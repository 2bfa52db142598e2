#include "checks/material_findings.h"

namespace risk {
namespace {

// True when `item` is one of the ", "-separated names of `text`.
bool names(const std::string& text, std::string_view item) {
  for (size_t at = text.find(item); at != std::string::npos; at = text.find(item, at + 1)) {
    const size_t end = at + item.size();
    const bool starts = at == 0 || (at >= 2 && text.compare(at - 2, 2, ", ") == 0);
    if (starts && (end == text.size() || text.compare(end, 2, ", ") == 0)) return true;
  }
  return false;
}

}  // namespace

void addFinding(std::vector<MaterialFinding>& findings, uint32_t code, std::string_view item) {
  for (MaterialFinding& finding : findings) {
    if (finding.code != code) continue;
    if (!names(finding.text, item) && finding.text.size() + 2 + item.size() <= kFindingTextBytes) {
      finding.text.append(", ").append(item);
    }
    return;
  }
  findings.push_back({code, std::string(item.substr(0, kFindingTextBytes))});
}

}  // namespace risk
