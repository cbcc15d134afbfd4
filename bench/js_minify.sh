#!/usr/bin/env bash
# The minifier on the three.js module builds and a joined lodash-es module, side by side with
# esbuild (--minify, single-threaded) and terser (--module -c -m): wall time (hyperfine), peak memory
# (/usr/bin/time) and gzip -9 size, with our ratios to esbuild. Targets: time <= 1.00x esbuild's,
# gzip size <= 1.03x, peak memory <= 2x. Needs the npm packages of tests/oracle (esbuild) and of
# bench/ (terser comes with html-minifier-terser), and hyperfine.
#   bench/js_minify.sh [BUILD_DIR]      (default: build-release, configured here with -O2)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_BENCH=OFF >/dev/null
fi
ninja -C "$build" jstool >/dev/null 2>&1 || ninja -C "$build" jstool
[ -d bench/node_modules ] || npm ci --prefix bench --no-audit --no-fund --loglevel=error
jstool=$build/jstool
nm=tests/oracle/node_modules
esbuild=$nm/@esbuild/linux-x64/bin/esbuild
[ -x "$esbuild" ] || esbuild=$nm/.bin/esbuild
terser="node bench/node_modules/terser/bin/terser"
tmp=$build/js_minify_bench; rm -rf "$tmp"; mkdir -p "$tmp"

# lodash-es joined into one module: every file's text with its imports and exports stripped of the
# module syntax would change meaning, so the join is the library's own full build entry bundled
# by esbuild without minification.
"$esbuild" "$nm/lodash-es/lodash.js" --bundle --format=esm --log-level=error --outfile="$tmp/lodash.js"

mean() {
  hyperfine -N --warmup 2 --runs 8 --export-json "$tmp/h.json" "$1" >/dev/null 2>&1
  node -e 'console.log(require(require("path").resolve(process.argv[1])).results[0].mean.toFixed(4))' "$tmp/h.json"
}
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }  # peak KiB
gz() { gzip -9 -n < "$1" | wc -c; }

printf "%-22s %7s | %8s %8s %8s | %7s %7s %7s | %8s %8s %8s | %6s %6s %6s\n" file KiB "ours s" "esb s" \
  "ters s" "ours MB" "esb MB" "ters MB" "ours gz" "esb gz" "ters gz" time gz mem
for path in $nm/three/build/three.core.js $nm/three/build/three.module.js $nm/three/build/three.webgpu.js \
            "$tmp/lodash.js"; do
  f=$(basename "$path")
  o=$(mean "$jstool minify --goal module $path -o $tmp/ours.js")
  e=$(GOMAXPROCS=1 mean "$esbuild $path --minify --format=esm --log-level=error --outfile=$tmp/esb.js")
  t=$(mean "$terser $path --module -c -m -o $tmp/ters.js")
  om=$(rss "$jstool" minify --goal module "$path" -o "$tmp/ours.js")
  em=$(GOMAXPROCS=1 rss "$esbuild" "$path" --minify --format=esm --log-level=error --outfile="$tmp/esb.js")
  tm=$(rss $terser "$path" --module -c -m -o "$tmp/ters.js")
  og=$(gz "$tmp/ours.js"); eg=$(gz "$tmp/esb.js"); tg=$(gz "$tmp/ters.js")
  printf "%-22s %7d | %8s %8s %8s | %7.1f %7.1f %7.1f | %8d %8d %8d | %6.2f %6.3f %6.2f\n" "$f" \
    $(( $(stat -c %s "$path") / 1024 )) "$o" "$e" "$t" "$(echo "$om/1024" | bc -l)" "$(echo "$em/1024" | bc -l)" \
    "$(echo "$tm/1024" | bc -l)" "$og" "$eg" "$tg" "$(echo "$o/$e" | bc -l)" "$(echo "$og/$eg" | bc -l)" \
    "$(echo "$om/$em" | bc -l)"
done
echo "phases of our minifier (fastest of 5, three.core.js):"
for _ in 1 2 3 4 5; do "$jstool" minify --stats --goal module "$nm/three/build/three.core.js" -o /dev/null 2>&1; done |
  sort -t' ' -k2 -n | head -1
