#include "store/local_store.h"

// Placeholder until the local store lands: nothing is kept.
namespace risk {

LocalStore::LocalStore() = default;
LocalStore::~LocalStore() = default;
std::string LocalStore::getEntry(const std::string&) { return {}; }
void LocalStore::putEntry(const std::string&, const std::string&) {}

}  // namespace risk
