#!/usr/bin/env bash
# The minifier benchmark with its peers: writes the corpus, times html-minifier-terser and
# lightningcss (pinned in bench/package.json), then engine's minifiers, and prints the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/bench_minify_text ] || { echo "build first: scripts/setup"; exit 1; }
npm ci --prefix bench --no-audit --no-fund --loglevel=error
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bench_minify_text --write-corpus "$work/corpus"
node bench/peers.mjs "$work/corpus" > "$work/peers.txt"
build/bench_minify_text "$work/corpus" "$work/peers.txt"
