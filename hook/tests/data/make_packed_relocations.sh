#!/usr/bin/env bash
# Regenerates packed_relocations.bin (an Android packed relocation table made by lld) and
# packed_relocations.txt (the same relocations as llvm-readobj decodes them, one a line: offset,
# symbol index, type, addend). Needs clang-14, lld-14 and llvm-14.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
clang-14 --target=aarch64-linux-android21 -fPIC -O1 -c "$here/packed_relocations_source.c" -o "$work/source.o"
ld.lld-14 -shared --pack-dyn-relocs=android -z norelro "$work/source.o" -o "$work/packed.so"
llvm-objcopy-14 --dump-section .rela.dyn="$here/packed_relocations.bin" "$work/packed.so" "$work/copy.so"
llvm-readobj-14 --relocations --expand-relocs "$work/packed.so" | awk '
  /Section .*\.rela\.dyn/ { inside = 1; next }
  inside && /^  }/ { inside = 0 }
  !inside { next }
  $1 == "Offset:" { offset = $2 }
  $1 == "Type:" { type = substr($NF, 2, length($NF) - 2) }
  $1 == "Symbol:" { symbol = substr($NF, 2, length($NF) - 2) }
  $1 == "Addend:" { printf "%s %d %d %s\n", offset, symbol, type, $2 }
' >"$here/packed_relocations.txt"
