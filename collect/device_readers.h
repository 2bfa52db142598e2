#pragma once
// Readers of the device's files shared by the collectors.
#include <string>

namespace risk {

// The first line of the file (at most 1023 characters, its newline kept), or "" when the file
// cannot be opened or is empty. A lone character at or below ' ' also counts as "".
std::string readFirstLine(const char* path);

}  // namespace risk
