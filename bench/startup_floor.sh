#!/usr/bin/env bash
# The app's start and idle memory against WebKitGTK's own floor (build/kadrilux_webkit_floor),
# interleaved, RUNS starts each: start to runtime-ready, and the proportional memory (PSS)
# of the whole process tree (the program and WebKit's web and network processes) 8 s after
# start. Run under the test display with a D-Bus session (scripts/test-session.sh).
# WITH_PAGE=1 adds a third: the floor loading the app's own built page (served from
# build/frontend-dist by a local HTTP server) until React has taken it over, which tells
# what the page costs from what the program adds.
set -euo pipefail
APP=${1:-build/kadrilux}
FLOOR=${2:-build/kadrilux_webkit_floor}
RUNS=${RUNS:-7}
WITH_PAGE=${WITH_PAGE:-0}
PAGE_PORT=${PAGE_PORT:-18777}

if [ "$WITH_PAGE" = 1 ]; then
  command -v python3 >/dev/null || { echo "startup_floor: WITH_PAGE=1 needs python3" >&2; exit 1; }
  python3 -m http.server "$PAGE_PORT" --bind 127.0.0.1 --directory "$(dirname "$APP")/frontend-dist" >/dev/null 2>&1 &
  page_server=$!
  trap 'kill "$page_server"' EXIT
  until curl -sf -o /dev/null "http://127.0.0.1:$PAGE_PORT/index.html"; do sleep 0.05; done
fi

# The PSS of a process and all its descendants, in kB.
tree_pss() {
  local pid=$1 total child
  total=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
  for child in $(pgrep -P "$pid"); do total=$((total + $(tree_pss "$child"))); done
  echo "${total:-0}"
}

# Starts a program, waits for its ready line in `marker_file`, records ms to ready and the
# tree's PSS at 8 s.
measure() {
  local name=$1 marker=$2 marker_file=$3 home=$4
  shift 4
  local start ready pid
  start=$(date +%s%N)
  HOME=$home "$@" 2>"$home/stderr.log" &
  pid=$!
  until grep -q "$marker" "$marker_file" 2>/dev/null; do sleep 0.005; done
  ready=$(date +%s%N)
  while (( $(date +%s%N) - start < 8000000000 )); do sleep 0.1; done
  echo "$name $(( (ready - start) / 1000000 )) $(tree_pss "$pid")"
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
}

results=$(mktemp)
for i in $(seq "$RUNS"); do
  home=$(mktemp -d)
  # Alternate which goes first, so neither always meets a warmer cache.
  if (( i % 2 )); then order="floor app"; else order="app floor"; fi
  [ "$WITH_PAGE" = 1 ] && order="$order page"
  for which in $order; do
    case $which in
      floor) measure floor 'floor runtime ready' "$home/stderr.log" "$home" "$FLOOR" ;;
      page) measure page 'floor runtime ready' "$home/stderr.log" "$home" "$FLOOR" "http://127.0.0.1:$PAGE_PORT/" ;;
      app) measure app 'Window runtime ready' "$home/.config/kadrilux/kadrilux.log" "$home" "$APP" ;;
    esac >>"$results"
  done
  rm -rf "$home"
done

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
floor_ms=$(awk '$1 == "floor" {print $2}' "$results" | median)
app_ms=$(awk '$1 == "app" {print $2}' "$results" | median)
floor_kb=$(awk '$1 == "floor" {print $3}' "$results" | median)
app_kb=$(awk '$1 == "app" {print $3}' "$results" | median)
echo "start to runtime-ready, median of $RUNS: floor $floor_ms ms, app $app_ms ms ($(awk -v a="$app_ms" -v f="$floor_ms" 'BEGIN {printf "%.2f", a / f}') x)"
echo "process tree PSS 8 s after start, median: floor $((floor_kb / 1024)) MB, app $((app_kb / 1024)) MB ($(awk -v a="$app_kb" -v f="$floor_kb" 'BEGIN {printf "%.2f", a / f}') x)"
if [ "$WITH_PAGE" = 1 ]; then
  page_ms=$(awk '$1 == "page" {print $2}' "$results" | median)
  page_kb=$(awk '$1 == "page" {print $3}' "$results" | median)
  echo "the floor with the app's page: $page_ms ms, $((page_kb / 1024)) MB; the app against it: $(awk -v a="$app_ms" -v p="$page_ms" 'BEGIN {printf "%.2f", a / p}') x start, $(awk -v a="$app_kb" -v p="$page_kb" 'BEGIN {printf "%.2f", a / p}') x PSS"
fi
rm -f "$results"
