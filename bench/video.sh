#!/usr/bin/env bash
# The video service's targets: export overhead and waveform time against the bare ffmpeg
# commands they wrap, the waveform's peak memory, and the media route's streaming speed,
# memory growth and range latency, measured side by side in one run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
out=$(mktemp)
trap 'rm -f "$out" "$out".*' EXIT
# The waveform's peak memory is the process's own, so it runs (beside its bare decode) in a
# process of its own.
"$BUILD/kadrilux_bench" --benchmark_filter='BM_WaveformHour' --benchmark_format=json >"$out.wave"
"$BUILD/kadrilux_bench" --benchmark_filter='BM_WaveformTwelveHours' --benchmark_format=json >"$out.long"
"$BUILD/kadrilux_bench" --benchmark_filter='BM_Export|BM_MediaRoute' \
  --benchmark_format=json >"$out"
python3 - "$out" "$out.wave" "$out.long" <<'PY'
import json, sys
runs = {}
for f in sys.argv[1:]:
    for b in json.load(open(f))["benchmarks"]:
        runs[b["name"].split("/")[0]] = b
ex, bare = runs["BM_ExportImageToVideo"], runs["BM_ExportBareFFmpeg"]
print(f"export 1080x1080 + 60 s: {ex['real_time']:.0f} ms, bare ffmpeg {bare['real_time']:.0f} ms, "
      f"ratio {ex['real_time'] / bare['real_time']:.3f} (target <= 1.05)")
wave, dec = runs["BM_WaveformHour"], runs["BM_WaveformHourBareDecode"]
print(f"waveform of 60 min: {wave['real_time']:.0f} ms, bare decode {dec['real_time']:.0f} ms, "
      f"ratio {wave['real_time'] / dec['real_time']:.3f} (target <= 1.1); "
      f"peak RSS {wave['peak_rss_MiB']:.1f} MiB (target <= 150 MB)")
long, bare = runs["BM_WaveformTwelveHours"], runs["BM_WaveformTwelveHoursBareDecode"]
print(f"waveform of 12 h of silent FLAC: {long['real_time']:.0f} ms, bare decode {bare['real_time']:.0f} ms, "
      f"ratio {long['real_time'] / bare['real_time']:.3f}; "
      f"RSS growth {long['peak_rss_growth_MiB']:.1f} MiB (target <= 64 MB)")
st, rg = runs["BM_MediaRouteStream1GiB"], runs["BM_MediaRouteRandomRange"]
print(f"route 1 GiB stream: {st['bytes_per_second'] / 1e6:.0f} MB/s (target >= 500), "
      f"RSS growth {st['peak_rss_growth_MiB']:.1f} MiB (target < 32)")
print(f"route random 1 MiB ranges: median {rg['median_ms']:.2f} ms, p90 {rg['p90_ms']:.2f} ms (target median < 5)")
PY
