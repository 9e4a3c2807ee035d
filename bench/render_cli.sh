#!/usr/bin/env bash
# kadrilux-render against the bare ffmpeg command it runs (start-up, validation, staging,
# provenance and publication included), and four TextOverlay jobs with --jobs 1 and
# --jobs 2 side by side. Medians of RUNS runs; the load average is printed with them,
# since the machine may be shared.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
RUNS=${RUNS:-3}
CLI="$PWD/$BUILD/kadrilux-render"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR" "$work/media"
unset DISPLAY WAYLAND_DISPLAY
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
ff -f lavfi -i "testsrc2=s=1080x1080" -frames:v 1 "$work/media/cover.png"
ff -f lavfi -i "sine=frequency=440:duration=60" "$work/media/tone.wav"

now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One export: a 1080 × 1080 still over 60 s of sound.
cat >"$work/still.json" <<JSON
{"kind": "image-audio", "imagePath": "media/cover.png", "audioPath": "media/tone.wav", "quality": "medium"}
JSON
cli=() bare=()
for i in $(seq "$RUNS"); do
  rm -rf "$work/out"
  start=$(now)
  "$CLI" "$work/still.json" --out "$work/out" --json >/dev/null 2>"$work/cli.err"
  cli+=($(( ($(now) - start) / 1000000 )))
  # The very command the export ran, as the service logged it, aimed at a file of its own.
  read -ra command <<<"$(grep -o 'Creating video from image: ffmpeg .*' "$HOME/.config/kadrilux/kadrilux.log" | tail -1 |
    sed 's/^Creating video from image: ffmpeg //')"
  command[-1]="$work/bare.mp4"
  start=$(now)
  ffmpeg -hide_banner -loglevel error "${command[@]}"
  bare+=($(( ($(now) - start) / 1000000 )))
done
c=$(median "${cli[@]}") b=$(median "${bare[@]}")
echo "one export (1080x1080 still + 60 s): kadrilux-render ${c} ms, bare ffmpeg ${b} ms," \
  "ratio $(awk -v c="$c" -v b="$b" 'BEGIN {printf "%.3f", c / b}') (target <= 1.05)"

# Four TextOverlay renders of 1080 × 1920, 3 s each.
for n in 1 2 3 4; do
  cat >"$work/overlay-$n.json" <<JSON
{"kind": "template", "request": {"templateId": "TextOverlay", "props": {"text": "Job $n", "gradient": true},
 "outputName": "overlay-$n.mp4", "quality": "fast", "width": 1080, "height": 1920, "fps": 30, "durationInFrames": 90}}
JSON
done
for jobs in 1 2; do
  runs=()
  for i in $(seq "$RUNS"); do
    rm -rf "$work/out"
    start=$(now)
    "$CLI" "$work"/overlay-*.json --jobs "$jobs" --out "$work/out" --json >/dev/null 2>&1
    runs+=($(( ($(now) - start) / 1000000 )))
  done
  echo "four TextOverlay 1080x1920 x 90 frames, --jobs $jobs: $(median "${runs[@]}") ms (runs: ${runs[*]});" \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
done
