#!/usr/bin/env bash
# Archiving throughput: copy + SHA-256 of a 1 GiB input against `cp` then `sha256sum` of
# the copy, and the digest's speed against `openssl speed -evp sha256`, all in one run on
# this machine. Prints the two ratios the targets are set in and the memory growth.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$BUILD/kadrilux_bench" --benchmark_filter='BM_CopyAndHash|BM_CpThenSha256sum|BM_Sha256Blocks' \
  --benchmark_format=json >"$out"
openssl_kbps=$(openssl speed -seconds 3 -evp sha256 2>/dev/null | awk '/^sha256/ {print $NF}' | tr -d k)
python3 - "$out" "$openssl_kbps" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
openssl = float(sys.argv[2]) * 1000  # bytes per second, 16 KiB blocks
archive, two_programs, digest = runs["BM_CopyAndHash"], runs["BM_CpThenSha256sum"], runs["BM_Sha256Blocks"]
print(f"archive 1 GiB (copy + digest): {archive['real_time']:.0f} ms")
print(f"cp then sha256sum:             {two_programs['real_time']:.0f} ms")
print(f"wall-time ratio:               {archive['real_time'] / two_programs['real_time']:.2f} (target <= 0.75)")
# openssl speed divides by the processor time it used (not wall time, unless -elapsed), so
# the digest is measured the same way: a shared machine's load does not skew the ratio.
digest_bps = 256 * (1 << 20) * digest["iterations"] / (digest["cpu_time"] * digest["iterations"] / 1e3)
print(f"digest {digest_bps/1e6:.0f} MB/s vs openssl speed {openssl/1e6:.0f} MB/s (both per CPU second): "
      f"ratio {digest_bps / openssl:.2f} (target >= 0.8)")
print(f"archive throughput vs openssl speed: {archive['bytes_per_second'] / openssl:.2f}")
print(f"peak RSS growth while archiving: {archive['peak_rss_growth_MiB']:.1f} MiB (target <= 16)")
PY
