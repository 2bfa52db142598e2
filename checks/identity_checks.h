#pragma once
// Check 5's user half: the Android user the process runs under, against the users that vendors'
// dual-app features give their clones.
#include <sys/types.h>

#include <string>

namespace risk {

// Android gives each user a range of 100000 uids; the uid within it is the app id.
constexpr uid_t kUidsPerUser = 100000;
constexpr unsigned androidUserOf(uid_t uid) { return static_cast<unsigned>(uid / kUidsPerUser); }
constexpr uid_t appIdOf(uid_t uid) { return uid % kUidsPerUser; }

// Names in the coverage record.
constexpr char kUserCoverage[] = "identity.user";
constexpr char kInstanceSocketCoverage[] = "identity.instance_socket";

// True, with the feature's name, when the uid's user is one a dual-app feature uses.
bool dualAppFeatureOf(uid_t uid, std::string& feature);

}  // namespace risk
