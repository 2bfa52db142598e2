#pragma once
// Text encodings of byte strings: hexadecimal, standard Base64, URL query values.
#include "common/types.h"

namespace risk {

// Lower-case hexadecimal, high nibble first.
ByteString hexEncode(const ByteString& data);
// Upper- or lower-case digits in pairs; odd length or any other character gives empty.
ByteString hexDecode(const ByteString& text);

// Standard alphabet with "=" padding, no line breaks; empty input gives empty.
ByteString base64Encode(const ByteString& data);
// Decodes up to the first "="; the length counts from the whole text. Empty on failure.
ByteString base64Decode(const ByteString& text);

// Unreserved characters copied, space as "+", every other byte as "%XX".
ByteString urlEncode(const ByteString& data);

}  // namespace risk
