#!/usr/bin/env bash
# The Omni reference benchmark: a 20 MiB reference read, base64-encoded and put into the
# request body, then sent in a whole generation to the fake API program. Targets: at most
# 80 ms for the body, peak memory growth at most 4 × the file's size.
set -euo pipefail
build=$(dirname "$1")
"$build/kadrilux_omni_bench" "$build/kadrilux-fakeapi"
