#!/usr/bin/env bash
# kadrilux-render's own work before its render's ffmpeg starts: from its exec to the
# render's exec, less the time in the ffmpeg runs it waited for (the encoder listing and the
# image's decode check, which may overlap). Taken from exec and exit events under strace's
# seccomp filter, which stops the program only at those calls. Median of RUNS runs of a
# TextOverlay job; the load average is printed with it, since the machine may be shared.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
RUNS=${RUNS:-9}
CLI="$(realpath "$BUILD")/kadrilux-render"
command -v strace >/dev/null || { echo "render_start: needs strace (scripts/install-deps)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR" "$work/media"
unset DISPLAY WAYLAND_DISPLAY
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=s=640x480" -frames:v 1 "$work/media/cover.png"
cat >"$work/job.json" <<JSON
{"kind": "template", "request": {"templateId": "TextOverlay",
  "props": {"text": "Made by\nkadrilux-render", "fontSize": 64, "gradient": true},
  "assets": {"imagePath": "media/cover.png"}, "outputName": "text-overlay.mp4", "quality": "fast",
  "width": 360, "height": 640, "fps": 30, "durationInFrames": 60}}
JSON
ffmpeg_path=$(command -v ffmpeg)
own=() first=()
for i in $(seq "$RUNS"); do
  rm -rf "$work/out"
  strace --seccomp-bpf -f -ttt -e trace=execve -o "$work/trace" "$CLI" "$work/job.json" --out "$work/out" --json >/dev/null
  # Lines: "pid time execve(...)" and "pid time +++ exited with N +++".
  read -r o f < <(awk -v ff="$ffmpeg_path" '
    NR == 1 { t0 = $2 }
    # A call another thread interrupts is "<unfinished ...>"; failed tries end "= -1 ...".
    index($0, "execve(\"" ff "\"") && !/ = -1 / { n++; pid[n] = $1; start[n] = $2 }
    /\+\+\+ exited/ { end[$1] = $2 }
    END {
      render = start[n]
      # The union of the earlier runs, cut at the render start.
      for (i = 1; i < n; i++) { s[i] = start[i]; e[i] = (end[pid[i]] < render ? end[pid[i]] : render) }
      busy = 0; cs = -1
      for (i = 1; i < n; i++) {
        if (cs < 0) { cs = s[i]; ce = e[i] } else if (s[i] <= ce) { if (e[i] > ce) ce = e[i] } else { busy += ce - cs; cs = s[i]; ce = e[i] }
      }
      if (cs >= 0) busy += ce - cs
      printf "%.1f %.1f\n", (render - t0 - busy) * 1000, (start[1] - t0) * 1000
    }' "$work/trace")
  own+=("$o") first+=("$f")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "kadrilux-render, own work before the render's ffmpeg: median $(median "${own[@]}") ms (${own[*]})"
echo "exec to the first ffmpeg: median $(median "${first[@]}") ms; load average $(cut -d' ' -f1-3 /proc/loadavg)"
