#pragma once
// How the store hands entry names and values to host stores A, B and C: XXTEA under the
// store's own keys, then Base64.
#include <string>

#include "hostapi/host_bridge.h"

namespace risk {

// Encoded form of the entry (package name, "-", entry name) for `store`.
std::string encodeHostEntryName(HostStore store, const std::string& packageName,
                                const std::string& name);
// Encoded form of a non-empty value; empty for the empty value.
std::string encodeHostValue(HostStore store, const std::string& value);
// The value of an encoded text; empty when it does not decode.
std::string decodeHostValue(HostStore store, const std::string& text);

}  // namespace risk
