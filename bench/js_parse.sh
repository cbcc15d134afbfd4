#!/usr/bin/env bash
# Parser speed and memory on the three.js module builds, side by side with esbuild (one thread,
# transform without minify) and acorn under node. Needs a Release build of jstool and the npm
# packages of tests/oracle (npm ci --prefix tests/oracle); hyperfine measures wall time.
#   bench/js_parse.sh [BUILD_DIR]      (default: build-release, configured here with -O2)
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
acorn_js=$(mktemp --suffix=.mjs)
trap 'rm -f "$acorn_js" /tmp/js_parse_bench.json' EXIT
cat >"$acorn_js" <<JS
import fs from "node:fs";
import * as acorn from "$PWD/$nm/acorn/dist/acorn.mjs";
const text = fs.readFileSync(process.argv[2], "utf8");
acorn.parse(text, { ecmaVersion: "latest", sourceType: "module", preserveParens: true });
JS
mean() {  # command... -> mean seconds
  hyperfine -N --warmup 3 --runs 10 --export-json /tmp/js_parse_bench.json "$@" >/dev/null 2>&1
  node -e 'const r=require("/tmp/js_parse_bench.json").results[0]; console.log(r.mean.toFixed(5))'
}
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
printf "%-22s %8s | %8s %6s %9s %6s | %9s %6s | %8s | %6s %6s | %7s\n" file bytes "ours s" "MB/s" \
  "parse MB/s" "tree/B" "esbuild s" "MB/s" "acorn s" "ours/e" "ours/a" "RSS KB"
for f in three.core.js three.module.js three.webgpu.js three.webgpu.nodes.js three.tsl.js; do
  path=$nm/three/build/$f
  bytes=$(stat -c %s "$path")
  ours=$(mean "$jstool parse --syntax-only --goal module $path")
  esb=$(GOMAXPROCS=1 mean "$esbuild $path --format=esm --log-level=error")
  acn=$(mean "node $acorn_js $path")
  stats=$("$jstool" parse --syntax-only --stats --goal module "$path" 2>&1)
  per_byte=$(sed -E 's/.*\(([0-9.]+) per input byte\).*/\1/' <<<"$stats")
  inproc=$(sed -E 's/.* ([0-9.]+) MB\/s.*/\1/' <<<"$stats")
  mem=$(rss "$jstool" parse --syntax-only --goal module "$path")
  awk -v f="$f" -v b="$bytes" -v o="$ours" -v e="$esb" -v a="$acn" -v t="$per_byte" -v m="$mem" -v p="$inproc" 'BEGIN {
    printf "%-22s %8d | %8.4f %6.1f %9s %6s | %9.4f %6.1f | %8.4f | %6.2f %6.2f | %7d\n",
      f, b, o, b / o / 1e6, p, t, e, b / e / 1e6, a, o / e, o / a, m }'
done
echo "ours: jstool parse wall time (process, read, parse); parse MB/s: the parse call alone (--stats)"
echo "targets: ours/e (parse time over esbuild's transform time) <= 0.40; tree/B (arena bytes per input byte) <= 20"
