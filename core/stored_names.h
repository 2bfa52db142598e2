#pragma once
// Names of the persisted entries of the token flow and the collectors. Fixed: stored files and
// host stores of earlier runs hold them.
namespace risk {

// Per app (under the app key and ":"): the last server token and the time it was received.
inline constexpr char kStoredTokenName[] = "e150beba69983d909657d9003c0a4378";
inline constexpr char kStoredTokenTimeName[] = "eca0f8197edb14b1f0054232fe919e5c";
// SDK-wide: the installation identifier.
inline constexpr char kInstallationIdName[] = "23cc1e124d85f44833fc3ecd256ae856";

}  // namespace risk
