#!/usr/bin/env bash
# First contentful paint of the real app's page under the test display: the median over
# RUNS fresh starts of kadrilux_paint_bench (one process, one cold web view each), found
# beside the app binary given as the argument.
set -euo pipefail
BIN=$(dirname "${1:-build/kadrilux}")/kadrilux_paint_bench
RUNS=${RUNS:-9}
paints=()
requests=()
for _ in $(seq "$RUNS"); do
  line=$("$BIN" 2>/dev/null | tail -n 1)
  paints+=($(sed -E 's/.*"paint": ([0-9.]+).*/\1/' <<<"$line"))
  requests+=($(sed -E 's/.*"request": ([0-9.]+).*/\1/' <<<"$line"))
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "first contentful paint after navigation start over $RUNS runs (ms): ${paints[*]}; median $(median "${paints[@]}") ms"
echo "load request to first contentful paint, incl. starting WebKit's processes (ms): median $(median "${requests[@]}") ms"
