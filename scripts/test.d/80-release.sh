#!/usr/bin/env bash
# The release library for arm64 at -Os and -O2: stripped size, exported symbols, 16 KB LOAD
# alignment, and the -Os library at most 340 KiB. Prints the size report that the README quotes.
source "$(dirname "$0")/../lib.sh"
"$ROOT/scripts/install-cross.sh"
readelf=aarch64-linux-gnu-readelf
nm=aarch64-linux-gnu-nm

check_library() {
  local lib="$1" ok=0
  local exported
  exported="$($nm -D --defined-only "$lib" | awk '{print $3}' | sort | tr '\n' ' ')"
  if [ "$exported" != "JNI_OnLoad " ]; then
    echo "FAIL: $lib exports: $exported"; ok=1
  fi
  local align loads=0
  for align in $($readelf -lW "$lib" | awk '$1 == "LOAD" { print $NF }'); do
    loads=$((loads + 1))
    if [ $((align)) -lt $((0x4000)) ]; then
      echo "FAIL: $lib has a LOAD segment aligned at $align"; ok=1
    fi
  done
  [ "$loads" -gt 0 ] || { echo "FAIL: $lib has no LOAD segment"; ok=1; }
  if $readelf -SW "$lib" | grep -q '\.symtab'; then
    echo "FAIL: $lib is not stripped"; ok=1
  fi
  return $ok
}

status=0
declare -A sizes
for config in MinSizeRel Release; do
  dir="$ROOT/build/release-aarch64-$config"
  BUILD_TYPE=$config configure_and_build "$dir" \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/aarch64-linux-gnu.cmake" \
    -DRISK_BUILD_TESTS=OFF -DRISK_BUILD_JVM_TESTS=OFF
  lib="$(find "$dir/lib" -name 'libRAVoroRovo-*.so' | head -n1)"
  check_library "$lib" || status=1
  sizes[$config]="$(stat -c %s "$lib")"
done

# Code and data of a shared object (text + data + bss), without the page padding of the file.
loaded_size() { aarch64-linux-gnu-size "$1" | awk 'NR == 2 { print $4 }'; }
arm=/usr/lib/aarch64-linux-gnu
echo "size report (arm64; file = stripped file bytes, loaded = text+data+bss bytes):"
for config in MinSizeRel Release; do
  lib="$(find "$ROOT/build/release-aarch64-$config/lib" -name 'libRAVoroRovo-*.so' | head -n1)"
  printf '  %-34s file %8s  loaded %8s\n' "library, $config" "${sizes[$config]}" "$(loaded_size "$lib")"
done
for dep in libminizip.so.1 libprotobuf-c.so.1 libuuid.so.1 libz.so.1; do
  printf '  %-34s                loaded %8s\n' "$dep" "$(loaded_size "$(readlink -f $arm/$dep)")"
done
# The RELRO segment must end on a 16 KiB page, so the file grows in 16 KiB steps: it is the code
# segment and RELRO together rounded up to 16 KiB, plus the rest of the data and the headers.
lib="$(find "$ROOT/build/release-aarch64-MinSizeRel/lib" -name 'libRAVoroRovo-*.so' | head -n1)"
code_end=$(( $($readelf -lW "$lib" | awk '$1 == "LOAD" { print $2 "+" $5; exit }') ))
relro=$(( $($readelf -lW "$lib" | awk '$1 == "GNU_RELRO" { print $6; exit }') ))
stepped=$((code_end + relro))
printf '  MinSizeRel code segment + RELRO %s bytes: the file steps up by 16 KiB past %s\n' \
  "$stepped" "$(( (stepped + 16383) / 16384 * 16384 ))"
# The shipped build's cap: 340 KiB.
cap=$((340 * 1024))
if [ "${sizes[MinSizeRel]}" -gt "$cap" ]; then
  echo "FAIL: the MinSizeRel library is ${sizes[MinSizeRel]} bytes, above the cap of $cap"; status=1
fi
if [ "$status" -eq 0 ]; then echo "1 0" >>"$RESULTS_FILE"; else echo "0 1" >>"$RESULTS_FILE"; fi
exit "$status"
