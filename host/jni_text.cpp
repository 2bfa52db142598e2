#include "host/jni_text.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "host/jni_local_ref.h"

namespace risk {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the sequence starting at `at` that modified UTF-8 accepts; 0 when none.
size_t modifiedSequenceLength(std::string_view bytes, size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  size_t length = 0;
  if (lead >= 0x01 && lead <= 0x7F) return 1;
  if ((lead & 0xE0) == 0xC0) length = 2;
  if ((lead & 0xF0) == 0xE0) length = 3;
  if (length == 0 || at + length > bytes.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if (!isContinuation(static_cast<unsigned char>(bytes[at + i]))) return 0;
  }
  return length;
}

// A four-byte UTF-8 sequence of a supplementary code point at `at`; 0 when there is none.
char32_t supplementaryAt(std::string_view bytes, size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if ((lead & 0xF8) != 0xF0 || at + 4 > bytes.size()) return 0;
  char32_t code = lead & 0x07;
  for (size_t i = 1; i < 4; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[at + i]);
    if (!isContinuation(byte)) return 0;
    code = (code << 6) | (byte & 0x3F);
  }
  return code >= 0x10000 && code <= 0x10FFFF ? code : 0;
}

// Length of the leading run of whole eight-byte words of ASCII without NUL, the usual form of
// tokens, keys and names, tested a word at a time.
size_t asciiPrefixLength(std::string_view bytes) {
  constexpr uint64_t kLowBits = 0x0101010101010101ull;
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  size_t at = 0;
  for (; at + sizeof(uint64_t) <= bytes.size(); at += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    const uint64_t zeroBytes = (word - kLowBits) & ~word & kHighBits;
    if (((word & kHighBits) | zeroBytes) != 0) break;
  }
  return at;
}

// Modified UTF-8 takes at most three bytes per UTF-16 unit. Strings up to kShortTextUnits
// long (app keys, names, most values) are read into a buffer on the stack; beyond
// kLongestRegionUnits the VM's byte count could overflow its jsize, so such strings are read
// through the VM's own buffer.
constexpr jsize kMaxUtfBytesPerUnit = 3;
constexpr jsize kShortTextUnits = 128;
constexpr jsize kLongestRegionUnits = (std::numeric_limits<jsize>::max() - 1) / kMaxUtfBytesPerUnit;

std::string textThroughVmBuffer(JNIEnv* env, jstring string) {
  const char* chars = env->GetStringUTFChars(string, nullptr);
  if (chars == nullptr) {
    env->ExceptionClear();  // out of memory: the text is absent
    return {};
  }
  std::string text(chars);
  env->ReleaseStringUTFChars(string, chars);
  return text;
}

}  // namespace

bool isModifiedUtf8(std::string_view bytes) {
  for (size_t at = asciiPrefixLength(bytes); at < bytes.size();) {
    size_t length = modifiedSequenceLength(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::u16string decodeTextLeniently(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead == 0) {
      out.push_back(0);
      ++at;
      continue;
    }
    if (char32_t code = supplementaryAt(bytes, at); code != 0) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
      at += 4;
      continue;
    }
    switch (modifiedSequenceLength(bytes, at)) {
      case 1:
        out.push_back(lead);
        at += 1;
        break;
      case 2:
        out.push_back(static_cast<char16_t>(((lead & 0x1F) << 6) | (bytes[at + 1] & 0x3F)));
        at += 2;
        break;
      case 3:
        out.push_back(static_cast<char16_t>(((lead & 0x0F) << 12) | ((bytes[at + 1] & 0x3F) << 6) |
                                            (bytes[at + 2] & 0x3F)));
        at += 3;
        break;
      default:
        out.push_back(kReplacement);
        at += 1;
    }
  }
  return out;
}

jstring newJavaString(JNIEnv* env, const std::string& text) {
  std::string_view bytes(text.c_str());  // up to the first NUL
  if (isModifiedUtf8(bytes)) return env->NewStringUTF(text.c_str());
  std::u16string units = decodeTextLeniently(bytes);
  return env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

// Copied straight into the text, without a buffer of the VM's to allocate and release. Modified
// UTF-8 holds no zero byte, so the whole region is the text up to its first NUL.
std::string javaStringText(JNIEnv* env, jstring string) {
  if (string == nullptr) return {};
  const jsize units = env->GetStringLength(string);
  if (units <= 0) return {};
  if (units <= kShortTextUnits) {
    // Zeroed, so the region ends at the first zero byte whether or not the VM writes one.
    char buffer[kMaxUtfBytesPerUnit * kShortTextUnits + 1] = {};
    env->GetStringUTFRegion(string, 0, units, buffer);
    if (clearPendingException(env)) return {};
    return std::string(buffer);
  }
  if (units > kLongestRegionUnits) return textThroughVmBuffer(env, string);
  const jsize bytes = env->GetStringUTFLength(string);
  std::string text(static_cast<size_t>(bytes) + 1, '\0');  // the VM may add a terminating NUL
  env->GetStringUTFRegion(string, 0, units, text.data());
  if (clearPendingException(env)) return {};
  text.resize(static_cast<size_t>(bytes));
  return text;
}

jbyteArray newJavaBytes(JNIEnv* env, const ByteString& bytes) {
  const auto length = static_cast<jsize>(bytes.size());
  jbyteArray array = env->NewByteArray(length);
  if (array == nullptr) return nullptr;
  env->SetByteArrayRegion(array, 0, length, reinterpret_cast<const jbyte*>(bytes.data()));
  return array;
}

ByteString javaBytes(JNIEnv* env, jbyteArray array) {
  if (array == nullptr) return {};
  const jsize length = env->GetArrayLength(array);
  if (length <= 0) return {};
  ByteString bytes(static_cast<size_t>(length), '\0');
  env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(bytes.data()));
  return bytes;
}

}  // namespace risk
