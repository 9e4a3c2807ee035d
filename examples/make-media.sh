#!/usr/bin/env bash
# Makes the media the example jobs use, with ffmpeg's own generators, in examples/media/
# (or the folder given). Run it once; the job files then run as they are:
#   examples/make-media.sh && kadrilux-render examples/*.json --out /tmp/kadrilux-examples
set -euo pipefail
dir=${1:-"$(dirname "$0")/media"}
mkdir -p "$dir"
make() { ffmpeg -hide_banner -loglevel error -y "$@"; }
make -f lavfi -i "testsrc=s=640x480" -frames:v 1 "$dir/cover.png"
make -f lavfi -i "testsrc2=s=360x640" -frames:v 1 "$dir/portrait.jpg"
make -f lavfi -i "sine=frequency=440:duration=3" "$dir/tone.wav"
make -f lavfi -i "sine=frequency=660:duration=3" -c:a aac "$dir/voice.m4a"
make -f lavfi -i "testsrc=s=320x240:r=30:d=3" -f lavfi -i "sine=frequency=220:duration=3" \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$dir/clip.mp4"
echo "example media in $dir"
