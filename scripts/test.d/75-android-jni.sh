#!/usr/bin/env bash
# Every source that uses JNI compiles against Android's own jni.h as well as the JDK's.
source "$(dirname "$0")/../lib.sh"
ensure_packages android-libnativehelper-dev
dir="$ROOT/build/android-jni"
cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DRISK_ANDROID_JNI_HEADERS=ON \
  -DRISK_BUILD_TESTS=OFF -DRISK_BUILD_JVM_TESTS=OFF >"$dir.configure.log" 2>&1 \
  || { cat "$dir.configure.log"; echo "0 1" >>"$RESULTS_FILE"; exit 1; }
if cmake --build "$dir" -j"$JOBS" --target risk_jni >"$dir.build.log" 2>&1; then
  echo "android jni.h: all sources compile"
  echo "1 0" >>"$RESULTS_FILE"
else
  grep -E 'error' -A3 "$dir.build.log" | head -n 80
  echo "0 1" >>"$RESULTS_FILE"
  exit 1
fi

# The Android variants of platform/ and hook/ are not built here (no NDK): syntax-check them with
# clang for an Android target, over the arm64 C and C++ headers and our declarations of the
# Android calls.
ensure_packages clang-14
"$ROOT/scripts/install-cross.sh"
cross=/usr/aarch64-linux-gnu/include
clang_include="$(clang++-14 -print-resource-dir)/include"
failed=0
for source in "$ROOT"/platform/*_android.cpp "$ROOT"/hook/*_android.cpp; do
  if ! clang++-14 --target=aarch64-linux-android21 -std=c++17 -fsyntax-only \
       -Wall -Wextra -Werror -Wno-unused-parameter -nostdinc -nostdinc++ \
       -isystem "$cross/c++/12" -isystem "$cross/c++/12/aarch64-linux-gnu" \
       -isystem "$ROOT/tests/android-decls" -isystem "$clang_include" -isystem "$cross" \
       -I"$ROOT" "$source"; then
    echo "android syntax check failed: $source"
    failed=1
  fi
done
if [ "$failed" -eq 0 ]; then
  echo "android platform and hook files: syntax check passed"
  echo "1 0" >>"$RESULTS_FILE"
else
  echo "0 1" >>"$RESULTS_FILE"
  exit 1
fi
