#!/usr/bin/env bash
# Printer speed on the three.js module builds: `jstool print` (parse + minified print) side by
# side with esbuild's single-threaded transform, plus the in-process parse and print rates from
# `--stats`. Target: printing takes no longer than parsing. Needs the npm packages of tests/oracle
# (npm ci --prefix tests/oracle) and hyperfine.
#   bench/js_print.sh [BUILD_DIR]      (default: build-release, configured here with -O2)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_BENCH=OFF >/dev/null
fi
ninja -C "$build" jstool >/dev/null 2>&1 || ninja -C "$build" jstool
jstool=$build/jstool
nm=tests/oracle/node_modules
esbuild=$nm/@esbuild/linux-x64/bin/esbuild
[ -x "$esbuild" ] || esbuild=$nm/.bin/esbuild
trap 'rm -f /tmp/js_print_bench.json /tmp/js_print_bench.map' EXIT
mean() {  # command... -> mean seconds
  hyperfine -N --warmup 3 --runs 10 --export-json /tmp/js_print_bench.json "$@" >/dev/null 2>&1
  node -e 'const r=require("/tmp/js_print_bench.json").results[0]; console.log(r.mean.toFixed(5))'
}
best_stats() {  # file [args] -> "parse_mbps print_mbps" of the fastest of 10 runs
  for _ in $(seq 10); do "$jstool" print --stats --goal module "$@" -o /dev/null 2>&1; done |
    sed -E 's/parse [0-9.]+ ms \(([0-9.]+) MB\/s\), print [0-9.]+ ms \(([0-9.]+) MB\/s\).*/\1 \2/' |
    sort -k2 -n -r | head -1
}
printf "%-22s %8s | %9s %9s | %10s %10s %12s | %8s\n" file bytes "print s" "esbuild s" "parse MB/s" \
  "print MB/s" "+map MB/s" "ours/e"
for f in three.core.js three.module.js three.webgpu.js three.webgpu.nodes.js three.tsl.js; do
  path=$nm/three/build/$f
  bytes=$(stat -c %s "$path")
  ours=$(mean "$jstool print --goal module $path -o /dev/null")
  esb=$(GOMAXPROCS=1 mean "$esbuild $path --format=esm --log-level=error")
  read -r parse_rate print_rate <<<"$(best_stats "$path")"
  read -r _ map_rate <<<"$(best_stats "$path" --map /tmp/js_print_bench.map)"
  printf "%-22s %8d | %9s %9s | %10s %10s %12s | %8.2f\n" "$f" "$bytes" "$ours" "$esb" "$parse_rate" \
    "$print_rate" "$map_rate" "$(echo "$ours / $esb" | bc -l)"
done
