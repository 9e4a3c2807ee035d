#!/usr/bin/env bash
# `make image` on a machine without podman or docker: it says so, succeeds, and builds
# nothing. The PATH holds make alone, so neither engine can be found whatever this
# machine has installed.
set -euo pipefail
src=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
ln -s "$(command -v make)" "$scratch/bin/make"

status=0
out=$(PATH="$scratch/bin" make -C "$src" --no-print-directory image BUILD="$scratch/build" 2>&1) || status=$?
[ "$status" -eq 0 ] || { echo "make image exited $status: $out"; exit 1; }
[ "$out" = "make image: neither podman nor docker is installed; skipped" ] ||
  { echo "unexpected output: $out"; exit 1; }
[ ! -e "$scratch/build" ] || { echo "make image built something although it skipped"; exit 1; }
echo "ok: $out"
