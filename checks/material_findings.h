#pragma once
// What a check found, grouped by code: each code's text names the things found, each once, cut
// at a bound so that it names the first ones rather than hundreds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checks/material_lines.h"

namespace risk {

constexpr size_t kFindingTextBytes = 512;

// Adds `item` to its code's finding (a new finding for a new code, in the order first found).
void addFinding(std::vector<MaterialFinding>& findings, uint32_t code, std::string_view item);

}  // namespace risk
