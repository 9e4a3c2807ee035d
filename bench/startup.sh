#!/usr/bin/env bash
# Start to runtime-ready of the real app under the test display, and its idle memory.
# Prints the median of RUNS starts and the resident memory of the app and of WebKit's
# processes once idle.
set -euo pipefail
BIN=${1:-build/kadrilux}
RUNS=${RUNS:-7}
times=()
for i in $(seq "$RUNS"); do
  home=$(mktemp -d)
  log="$home/.config/kadrilux/kadrilux.log"
  start=$(date +%s%N)
  HOME=$home "$BIN" 2>/dev/null &
  pid=$!
  until grep -q 'Window runtime ready' "$log" 2>/dev/null; do sleep 0.005; done
  ready=$(date +%s%N)
  times+=($(( (ready - start) / 1000000 )))
  if [ "$i" -eq "$RUNS" ]; then
    sleep 3
    app_kb=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
    total_kb=$app_kb
    webkit_kb=0
    for proc in $(pgrep -f 'WebKit(Web|Network)Process'); do
      webkit_kb=$(( webkit_kb + $(awk '/VmRSS/ {print $2}' "/proc/$proc/status" 2>/dev/null || echo 0) ))
    done
    echo "idle resident memory: app $((app_kb / 1024)) MB, with WebKit's processes $(((app_kb + webkit_kb) / 1024)) MB"
  fi
  kill -TERM "$pid"
  wait "$pid" || true
  rm -rf "$home"
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "start to runtime-ready over $RUNS runs (ms): ${times[*]}; median ${sorted[$((RUNS / 2))]} ms"
