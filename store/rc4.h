#pragma once
// RC4 stream cipher: the same operation enciphers and deciphers.
#include "common/types.h"

namespace risk {

// ARCFOUR with no keystream bytes discarded; empty data or an empty key give empty.
ByteString rc4Crypt(const ByteString& data, const ByteString& keyText);

}  // namespace risk
