#pragma once
#include <string>

namespace risk {

// Reads an Android system property; false (value empty) when it does not exist.
bool readProperty(const std::string& name, std::string& value);

}  // namespace risk
