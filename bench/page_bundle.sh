#!/usr/bin/env bash
# Size of the page as the web view receives it, gzipped, without the fonts: every script
# and style sheet of the built page, plus index.html.
set -euo pipefail
DIST=$(dirname "${1:-build/kadrilux}")/frontend-dist
total=0
for file in "$DIST"/index.html "$DIST"/assets/*.js "$DIST"/assets/*.css; do
  total=$((total + $(gzip -9 -c "$file" | wc -c)))
done
echo "page bundle without fonts: $((total / 1024)) kB gzipped ($total bytes)"
