/*
 * Converts byte strings to and from hexadecimal and Base64 text, and into URL query form. The
 * encoders index an alphabet, while the decoders look characters up in reverse tables built at
 * compile time from the same alphabets, which keeps both directions in step. Malformed text
 * decodes to an empty string, the same result as for empty input.
 */
#include "crypto/encoding.h"

#include <cstdint>

namespace risk {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Digit values stop at 63, so this one can mark characters outside the alphabet.
constexpr uint8_t kInvalid = 0xff;

// Maps each character code to its position in an alphabet. With foldCase the upper-case twins of a
// to f are entered too, so 'b' and 'B' both give 11.
struct ReverseTable {
  uint8_t value[256];
  constexpr ReverseTable(const char* alphabet, unsigned size, bool foldCase) : value() {
    for (unsigned i = 0; i < 256; ++i) value[i] = kInvalid;
    for (unsigned i = 0; i < size; ++i) {
      value[uint8_t(alphabet[i])] = uint8_t(i);
      if (foldCase && alphabet[i] >= 'a' && alphabet[i] <= 'f') {
        value[uint8_t(alphabet[i] - 'a' + 'A')] = uint8_t(i);
      }
    }
  }
};

constexpr ReverseTable kHexValues(kHexDigits, 16, true);
constexpr ReverseTable kBase64Values(kBase64Alphabet, 64, false);

bool isUnreserved(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

ByteString hexEncode(const ByteString& data) {
  ByteString text(data.size() * 2, '\0');
  for (size_t i = 0; i < data.size(); ++i) {
    uint8_t byte = uint8_t(data[i]);
    text[2 * i] = kHexDigits[byte >> 4];
    text[2 * i + 1] = kHexDigits[byte & 15];
  }
  return text;
}

ByteString hexDecode(const ByteString& text) {
  if (text.size() % 2 != 0) return ByteString();
  ByteString bytes(text.size() / 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t high = kHexValues.value[uint8_t(text[2 * i])];
    uint8_t low = kHexValues.value[uint8_t(text[2 * i + 1])];
    if (high == kInvalid || low == kInvalid) return ByteString();
    bytes[i] = char(high << 4 | low);
  }
  return bytes;
}

ByteString base64Encode(const ByteString& data) {
  const size_t n = data.size();
  // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  // Filling with '=' first lets the tail below overwrite just the positions it has data for.
  ByteString text((n + 2) / 3 * 4, '=');
  size_t in = 0, out = 0;
  for (; in + 3 <= n; in += 3, out += 4) {
    uint32_t group = uint32_t(uint8_t(data[in])) << 16 | uint32_t(uint8_t(data[in + 1])) << 8 |
                     uint8_t(data[in + 2]);
    text[out] = kBase64Alphabet[group >> 18];
    text[out + 1] = kBase64Alphabet[(group >> 12) & 63];
    text[out + 2] = kBase64Alphabet[(group >> 6) & 63];
    text[out + 3] = kBase64Alphabet[group & 63];
  }
  const size_t rest = n - in;
  if (rest == 0) return text;
  uint32_t group = uint32_t(uint8_t(data[in])) << 16;
  if (rest == 2) group |= uint32_t(uint8_t(data[in + 1])) << 8;
  text[out] = kBase64Alphabet[group >> 18];
  text[out + 1] = kBase64Alphabet[(group >> 12) & 63];
  if (rest == 2) text[out + 2] = kBase64Alphabet[(group >> 6) & 63];
  return text;
}

ByteString base64Decode(const ByteString& text) {
  const size_t n = text.size();
  size_t padding = 0;
  while (padding < n && text[n - 1 - padding] == '=') ++padding;
  const size_t groupBytes = n / 4 * 3;
  // This also keeps the subtraction below from wrapping: "====" has 3 group bytes but 4 padding
  // characters.
  if (groupBytes <= padding) return ByteString();
  ByteString bytes(groupBytes - padding, '\0');

  // Each character adds six bits; whole bytes are written while the result has room.
  size_t out = 0;
  uint32_t bits = 0;
  unsigned bitCount = 0;
  for (size_t i = 0; i < n && text[i] != '='; ++i) {
    uint8_t value = kBase64Values.value[uint8_t(text[i])];
    if (value == kInvalid) return ByteString();
    bits = (bits << 6 | value) & 0xffffff;
    bitCount += 6;
    if (bitCount < 8) continue;
    bitCount -= 8;
    // For "TQ==" the values 19 and 16 make 1232 in twelve bits; shifting out the 4 spare bits
    // leaves 77, 'M'. The room check matters when the length is not a multiple of four: 7 unpadded
    // characters carry 5 bytes, but the result holds 3.
    if (out < bytes.size()) bytes[out++] = char(bits >> bitCount);
  }
  return bytes;
}

ByteString urlEncode(const ByteString& data) {
  size_t length = 0;
  // The conditional binds last, so unreserved characters and spaces count 1 and the rest 3. This
  // is the exact final length: "a b/" needs 6.
  for (char c : data) length += isUnreserved(uint8_t(c)) || c == ' ' ? 1 : 3;
  ByteString text;
  text.reserve(length);
  for (char c : data) {
    // Unsigned before indexing, since a negative char shifted right would index outside the digit
    // table.
    uint8_t byte = uint8_t(c);
    if (isUnreserved(byte)) {
      text += c;
    } else if (c == ' ') {
      text += '+';
    } else {
      text += '%';
      text += kUpperHexDigits[byte >> 4];
      text += kUpperHexDigits[byte & 15];
    }
  }
  return text;
}

}  // namespace risk
