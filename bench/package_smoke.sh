#!/usr/bin/env bash
# The package self-test from the program's start to its marker written, run from a fresh
# package of the given build under the test display. Prints every run and the median.
set -euo pipefail
BIN=${1:-build/kadrilux}
RUNS=${RUNS:-7}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
BUILD=$(dirname "$BIN") DIST="$root/kadrilux" "$(dirname "$0")/../scripts/package" >/dev/null
times=()
for i in $(seq "$RUNS"); do
  home="$root/home-$i"
  mkdir -p "$home"
  marker="$home/marker.json"
  start=$(date +%s%N)
  HOME=$home "$root/kadrilux/kadrilux" --package-smoke "$marker" 2>/dev/null &
  pid=$!
  # The marker appears whole (it is renamed into place).
  until [ -e "$marker" ] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
  written=$(date +%s%N)
  wait "$pid" || { echo "the program ended with status $?" >&2; exit 1; }
  grep -q '"ok": true' "$marker" 2>/dev/null || { echo "self-test failed: $(cat "$marker" 2>&1)" >&2; exit 1; }
  times+=($(( (written - start) / 1000000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "package self-test, start to marker written over $RUNS runs (ms): ${times[*]}; median ${sorted[$((RUNS / 2))]} ms"
