/*
 * Turns entry names and values into the text that the host stores hold, and turns values back,
 * with separate keys for names and values in each store. Names are never decoded: a read encodes
 * the wanted name again and asks for that text.
 */
#include "store/host_store_codec.h"

#include "crypto/encoding.h"
#include "crypto/xxtea.h"
#include "store/store_keys.h"

namespace risk {
namespace {

struct HostStoreKeys {
  const char* names;
  const char* values;
};

HostStoreKeys keysOf(HostStore store) {
  switch (store) {
    case HostStore::A:
      return {store_keys::kHostANames, store_keys::kHostAValues};
    case HostStore::B:
      return {store_keys::kHostBNames, store_keys::kHostBValues};
    case HostStore::C:
      // C leaves the switch for the final return, so every path yields a pair of keys.
      break;
  }
  return {store_keys::kHostCNames, store_keys::kHostCValues};
}

std::string encipherAndEncode(const std::string& text, const char* key) {
  const auto cipher = xxteaEncrypt(text, key);
  return cipher ? base64Encode(*cipher) : std::string();
}

}  // namespace

std::string encodeHostEntryName(HostStore store, const std::string& packageName,
                                const std::string& name) {
  return encipherAndEncode(packageName + "-" + name, keysOf(store).names);
}

std::string encodeHostValue(HostStore store, const std::string& value) {
  return encipherAndEncode(value, keysOf(store).values);
}

std::string decodeHostValue(HostStore store, const std::string& text) {
  const ByteString cipher = base64Decode(text);
  // The caller cannot tell text that fails to decode from an empty value.
  if (cipher.empty()) return {};
  return xxteaDecrypt(cipher, keysOf(store).values).value_or(std::string());
}

}  // namespace risk
