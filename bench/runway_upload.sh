#!/usr/bin/env bash
# The Runway upload benchmark: a 100 MiB video uploaded to the in-process fake API over
# loopback, streamed from the file (targets: at least 300 MB/s, peak memory growth at most
# 1.5 × the file's size).
set -euo pipefail
"$(dirname "$1")/kadrilux_runway_upload_bench"
