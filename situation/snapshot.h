#pragma once
// The situation snapshot that the host gets synchronously: the report's facts under numbered
// keys, sealed with AES-256 under a key made of the app key and the host's text.
#include <string>

#include "common/json.h"
#include "common/types.h"

namespace risk {

class RiskApp;

// Adds the snapshot members to `object`. Never goes to the network: without a usable token
// "devTag" is a Local one.
void fillSnapshot(RiskApp& app, const StringMap& parameters, StringMap& object);

// The members as the compact JSON writer writes an object of strings (keys in byte order,
// ", " and ": ", its escaping), written straight from the map: the seal covers these bytes.
std::string snapshotPlaintext(const StringMap& members);

// Base64 of AES-256-ECB (PKCS#7) of the compact JSON that the app's fillSituation gives for
// its options overlaid by `pairs`; the key is the 32 characters of the lower-case MD5 hex of
// app key + text + app key.
std::string sealSnapshot(RiskApp& app, const StringMap& pairs, const std::string& text);

}  // namespace risk
