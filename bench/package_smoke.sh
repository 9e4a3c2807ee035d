#!/usr/bin/env bash
# The package self-test from the program's start to its marker written, run from a fresh
# package of the given build under the test display. Prints every run, the median, and
# the median of the part after the page's runtime was ready (the test itself), and the
# CPU time of a run (the program and the processes it waited for) with the load average:
# on a busy machine the wall times mostly measure the wait for a core.
set -euo pipefail
BIN=${1:-build/kadrilux}
RUNS=${RUNS:-7}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
BUILD=$(dirname "$BIN") DIST="$root/kadrilux" "$(dirname "$0")/../scripts/package" >/dev/null
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { local sorted=($(printf '%s\n' "$@" | sort -n)); echo "${sorted[$(($# / 2))]}"; }
totals=()
tests=()
cpus=()
for i in $(seq "$RUNS"); do
  home="$root/home-$i"
  mkdir -p "$home"
  marker="$home/marker.json"
  log="$home/.config/kadrilux/kadrilux.log"
  start=$(now_ms)
  ready=""
  HOME=$home /usr/bin/time -f '%U %S' -o "$home/cpu" "$root/kadrilux/kadrilux" --package-smoke "$marker" 2>/dev/null &
  pid=$!
  # The marker appears whole (it is renamed into place).
  until [ -e "$marker" ] || ! kill -0 "$pid" 2>/dev/null; do
    [ -z "$ready" ] && grep -q 'Window runtime ready' "$log" 2>/dev/null && ready=$(now_ms)
    sleep 0.005
  done
  written=$(now_ms)
  wait "$pid" || { echo "the program ended with status $?" >&2; exit 1; }
  grep -q '"ok": true' "$marker" 2>/dev/null || { echo "self-test failed: $(cat "$marker" 2>&1)" >&2; exit 1; }
  totals+=($((written - start)))
  tests+=($((written - ${ready:-$start})))
  cpus+=($(awk '{ printf "%d", ($1 + $2) * 1000 }' "$home/cpu"))
done
echo "package self-test over $RUNS runs, load average $(cut -d' ' -f1 /proc/loadavg)"
echo "  start to marker written (ms): ${totals[*]}; median $(median "${totals[@]}") ms"
echo "  runtime ready to marker written (ms): ${tests[*]}; median $(median "${tests[@]}") ms"
echo "  CPU time of the whole run, the processes it waited for included (ms): ${cpus[*]}; median $(median "${cpus[@]}") ms"
