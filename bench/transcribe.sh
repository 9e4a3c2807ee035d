#!/usr/bin/env bash
# Offline transcription of 60 s of speech (espeak-ng reading sentences, muxed under a
# testsrc video): wall time of the call and the process's peak memory (/usr/bin/time -v).
# Targets: <= 20 s and <= 300 MB on the two cores of the test machine.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
text="the quick brown fox jumps over the lazy dog today. we read the news in the morning and walked to the \
station before the rain. she said the meeting would start at nine and end before lunch. "
for _ in 1 2 3 4 5 6; do printf '%s' "$text"; done >"$work/text.txt"
espeak-ng -v en-us+klatt2 -s 160 -f "$work/text.txt" -w "$work/speech.wav"
ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -i "$work/speech.wav" -t 60 \
  -c:v libx264 -preset ultrafast -c:a aac "$work/speech.mp4"
echo "speech: $(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/speech.mp4") s"
/usr/bin/time -v "$BUILD/kadrilux_transcribe_bench" "$work/speech.mp4" 2>"$work/time.txt"
awk -F': ' '/Maximum resident set size/ {printf "peak memory: %.0f MB\n", $2 / 1024}
            /Elapsed \(wall clock\)/ {print "process wall time: " $2}
            /User time/ {print "user time: " $2 " s"}' "$work/time.txt"
