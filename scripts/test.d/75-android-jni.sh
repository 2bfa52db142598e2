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
