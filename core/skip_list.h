#pragma once
// The enciphered list of action names that a collect passes over ("PRIVATE_BLACK").
#include <set>
#include <string>

namespace risk {

// Base64, then AES-256-ECB with PKCS#7 under the build's key, then split at "|". Anything that
// does not decode or decipher gives the empty set; empty pieces name nothing.
std::set<std::string> decodeSkipList(const std::string& value);

}  // namespace risk
