#!/usr/bin/env bash
# Fails unless JNI_OnLoad is the only symbol the library defines in its dynamic table.
set -euo pipefail
library="$1"
symbols="$(nm -D --defined-only "$library" | awk '{print $NF}' | sort -u)"
echo "defined dynamic symbols of $(basename "$library"):"
echo "$symbols"
[ "$symbols" = "JNI_OnLoad" ]
