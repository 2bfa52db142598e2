#pragma once
// Key texts of the store's copies. They are build settings (cmake/Settings.cmake): files
// written under one set of keys are unreadable under another.
namespace risk::store_keys {

inline constexpr char kCacheFile[] = RISK_STORE_CACHE_FILE_KEY;
inline constexpr char kDatabaseFile[] = RISK_STORE_DATABASE_FILE_KEY;
inline constexpr char kHostANames[] = RISK_HOST_STORE_A_NAME_KEY;
inline constexpr char kHostAValues[] = RISK_HOST_STORE_A_VALUE_KEY;
inline constexpr char kHostBNames[] = RISK_HOST_STORE_B_NAME_KEY;
inline constexpr char kHostBValues[] = RISK_HOST_STORE_B_VALUE_KEY;
inline constexpr char kHostCNames[] = RISK_HOST_STORE_C_NAME_KEY;
inline constexpr char kHostCValues[] = RISK_HOST_STORE_C_VALUE_KEY;

}  // namespace risk::store_keys
