#pragma once
// Options and call parameters arrive as Java string arrays of alternating keys and values.
#include <jni.h>

#include "common/types.h"

namespace risk {

// Pairs (0,1), (2,3)...: a trailing element, and pairs with a null key or value, are skipped;
// the first pair of a key wins. A null array gives an empty map.
StringMap toStringMap(JNIEnv* env, jobjectArray pairs);

}  // namespace risk
