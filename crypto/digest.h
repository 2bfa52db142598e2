#pragma once
// Digests of byte strings, raw and as lower-case hexadecimal text.
#include "common/types.h"

namespace risk {

ByteString md5Raw(const ByteString& data);   // 16 bytes
ByteString md5Hex(const ByteString& data);   // 32 characters
ByteString sha1Hex(const ByteString& data);  // 40 characters
ByteString sm3Raw(const ByteString& data);   // 32 bytes
ByteString sm3Hex(const ByteString& data);   // 64 characters

}  // namespace risk
