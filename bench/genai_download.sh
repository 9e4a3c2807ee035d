#!/usr/bin/env bash
# The Veo download benchmark: a 200 MiB video from the in-process fake API, streamed into
# the output store. Targets: at least 300 MB/s over loopback, memory growth at most 16 MiB.
set -euo pipefail
"$(dirname "$1")/kadrilux_genai_download_bench"
