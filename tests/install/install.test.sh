#!/usr/bin/env bash
# `make install` into a staging folder puts exactly the program, its desktop entry, its
# metainfo and its icons there, both validators accept them, and `make uninstall` takes
# every one of them away again.
set -euo pipefail
src=$1
build=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
id=io.github.kadrilux.Kadrilux

make -C "$src" --no-print-directory install BUILD="$build" DESTDIR="$stage" PREFIX=/usr/local >/dev/null
root="$stage/usr/local"

expected=(
  "bin/kadrilux"
  "bin/kadrilux-render"
  "share/applications/$id.desktop"
  "share/metainfo/$id.metainfo.xml"
  "share/icons/hicolor/scalable/apps/$id.svg"
)
for size in 16 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png"); done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . -type f -printf '%P\n' | sort) ||
  { echo "the installed tree is not the expected one (< expected, > installed)"; exit 1; }

for program in kadrilux kadrilux-render; do
  [ -x "$root/bin/$program" ] || { echo "bin/$program is not executable"; exit 1; }
done
for size in 16 32 48 64 128 256; do
  got=$(identify -format '%wx%h' "$root/share/icons/hicolor/${size}x${size}/apps/$id.png")
  [ "$got" = "${size}x${size}" ] || { echo "the ${size}px icon is $got"; exit 1; }
done
desktop-file-validate "$root/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" >/dev/null ||
  { appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml"; exit 1; }
grep -q "<release version=\"$(sed -n 's/^project(kadrilux VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")\"" \
  "$root/share/metainfo/$id.metainfo.xml" || { echo "the metainfo's release is not this version"; exit 1; }

make -C "$src" --no-print-directory uninstall BUILD="$build" DESTDIR="$stage" >/dev/null
left=$(find "$stage" -type f)
[ -z "$left" ] || { echo "make uninstall left: $left"; exit 1; }
echo "install and uninstall: ${#expected[@]} files, both validators passed"
