#!/usr/bin/env bash
# The Runway download benchmark: a 200 MiB video result from the in-process fake API,
# streamed into the output store (targets: at least 300 MB/s, memory growth at most 16 MiB).
set -euo pipefail
"$(dirname "$1")/kadrilux_runway_download_bench"
