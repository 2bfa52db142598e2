// Store file contents from disk: any bytes, then bytes behind a valid checksum, then any text
// written as a document. A document that reads back must be written and read back unchanged,
// and must equal what the strict JSON parser makes of the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "crypto/digest.h"
#include "store/local_store.h"
#include "store/store_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const risk::LocalStore descriptors;
  const risk::ByteString input(reinterpret_cast<const char*>(data), size);
  for (const risk::StoreFile& file : descriptors.files()) {
    risk::decodeStoreContent(file, input);
    risk::decodeStoreContent(file, risk::md5Hex(input) + input);
    const risk::json::Value document = risk::decodeStoreContent(file, risk::encodeStoreContent(file, input));
    if (document.empty()) continue;
    // Text that the strict JSON parser takes (a byte-order mark aside) must read the same here.
    const risk::json::Value strict = risk::json::Value::parse(input, nullptr, false);
    if (input.compare(0, 3, "\xef\xbb\xbf") != 0 && !strict.is_discarded() && strict.is_object() &&
        strict != document) {
      std::abort();
    }
    const risk::ByteString rewritten = risk::encodeStoreContent(file, risk::json::dump(document));
    if (risk::decodeStoreContent(file, rewritten) != document) std::abort();
  }
  return 0;
}
