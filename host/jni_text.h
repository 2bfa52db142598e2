#pragma once
// Conversions between library texts and bytes and their Java forms.
#include <jni.h>

#include <string>
#include <string_view>

#include "common/types.h"

namespace risk {

// A Java string of the text up to its first NUL byte; null (exception pending) when the VM fails.
// Valid modified UTF-8 goes through NewStringUTF unchanged; any other bytes are decoded by
// `decodeTextLeniently`, because the checked runtime aborts on invalid modified UTF-8.
jstring newJavaString(JNIEnv* env, const std::string& text);

// The modified UTF-8 form of a Java string; "" for null.
std::string javaStringText(JNIEnv* env, jstring string);

// A Java byte array holding the bytes; null (exception pending) when the VM fails.
jbyteArray newJavaBytes(JNIEnv* env, const ByteString& bytes);

// The bytes of a Java byte array; empty for null.
ByteString javaBytes(JNIEnv* env, jbyteArray array);

// True when NewStringUTF accepts the bytes: one-byte 01-7F, two-byte 110xxxxx 10xxxxxx and
// three-byte 1110xxxx 10xxxxxx 10xxxxxx sequences only (no NUL byte).
bool isModifiedUtf8(std::string_view bytes);

// UTF-16 of the bytes: the sequences of modified UTF-8 as NewStringUTF reads them, four-byte
// UTF-8 as a surrogate pair, and U+FFFD for every byte that starts no valid sequence.
std::u16string decodeTextLeniently(std::string_view bytes);

}  // namespace risk
