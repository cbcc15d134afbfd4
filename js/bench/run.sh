#!/usr/bin/env bash
# The JavaScript toolchain side by side with esbuild (one thread) and terser on the module builds of
# the locked three version, plus lodash-es joined into one module. Two rows per input:
#   parse + print  jstool print F            esbuild --format=esm F            terser --module F
#   minify         jstool minify F -o out.js esbuild --minify --format=esm F   terser --module -c -m F
# Wall time from hyperfine (-N --warmup 3 --runs 10), peak RSS from /usr/bin/time -f %M (median of
# three runs), size from gzip -9 -n | wc -c, our ratios to each peer, and our phases from --stats
# (fastest of five). Targets, minify row, every input: time <= 1.00x esbuild, gzip <= 1.03x,
# peak memory <= 2x. Prints the report's tables (Markdown) on stdout.
#   js/bench/run.sh [BUILD_DIR]        (default: build-bench, configured here as Release with -O2)
# Needs hyperfine and the npm packages of tests/oracle (esbuild, terser, the corpora);
# it installs the npm packages when they are missing. RUNS and WARMUP override hyperfine's counts.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
runs=${RUNS:-10}
warmup=${WARMUP:-3}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DENGINE_BENCH=OFF >/dev/null
ninja -C "$build" jstool >/dev/null 2>&1 || ninja -C "$build" jstool
nm=tests/oracle/node_modules
{ [ -d "$nm/three" ] && [ -d "$nm/terser" ]; } || npm ci --prefix tests/oracle --no-audit --no-fund --loglevel=error
command -v hyperfine >/dev/null || { echo "run.sh: hyperfine is missing (apt-get install hyperfine)" >&2; exit 1; }
jstool=$build/jstool
esbuild=$nm/@esbuild/linux-x64/bin/esbuild
[ -x "$esbuild" ] || esbuild=$nm/.bin/esbuild
terser=$nm/terser/bin/terser
export GOMAXPROCS=1  # esbuild on one thread, as ours runs
tmp=$build/js_bench; rm -rf "$tmp"; mkdir -p "$tmp"

# lodash-es joined: its full build entry bundled by esbuild without minification, one module.
"$esbuild" "$nm/lodash-es/lodash.js" --bundle --format=esm --log-level=error --outfile="$tmp/lodash-es.joined.js"
inputs=()
for f in three.core.js three.module.js three.webgpu.js three.webgpu.nodes.js three.tsl.js; do
  if [ -f "$nm/three/build/$f" ]; then inputs+=("$nm/three/build/$f"); else echo "missing: three/build/$f" >&2; fi
done
inputs+=("$tmp/lodash-es.joined.js")

mean_ms() {  # command line -> mean wall time in ms
  hyperfine -N --warmup "$warmup" --runs "$runs" --export-json "$tmp/h.json" "$1" >/dev/null 2>&1
  node -e 'console.log((require(process.argv[1]).results[0].mean * 1000).toFixed(1))' "$PWD/$tmp/h.json"
}
rss_kib() {  # command... -> median peak RSS of three runs (KiB); stdout goes to $tmp/stdout
  for _ in 1 2 3; do /usr/bin/time -f %M "$@" 2>&1 >"$tmp/stdout" | tail -1; done | sort -n | sed -n 2p
}
gz() { gzip -9 -n <"$1" | wc -c; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ratio3() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# row OURS_CMD OURS_OUT ESBUILD_CMD TERSER_CMD: times ours writing to OURS_OUT and the peers writing
# to stdout (hyperfine discards it), then measures memory with every output in $tmp/{ours,esb,ters}.js;
# fills the globals t_* m_* g_*.
row() {
  local ours=$1 ours_out=$2 esb=$3 ters=$4
  t_o=$(mean_ms "$ours -o $ours_out"); t_e=$(mean_ms "$esb"); t_t=$(mean_ms "$ters")
  m_o=$(rss_kib $ours -o "$tmp/ours.js")
  m_e=$(rss_kib $esb --outfile="$tmp/esb.js")
  m_t=$(rss_kib $ters -o "$tmp/ters.js")
  g_o=$(gz "$tmp/ours.js"); g_e=$(gz "$tmp/esb.js"); g_t=$(gz "$tmp/ters.js")
}
header() {
  echo "| input | bytes | ours ms | esbuild ms | terser ms | time js/esb | time js/ters | ours MB | esbuild MB | terser MB | RSS js/esb | RSS js/ters | ours gz | esbuild gz | terser gz | gz js/esb | gz js/ters |$1"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|$2"
}
line() {  # input bytes [extra column]
  echo "| $1 | $2 | $t_o | $t_e | $t_t | $(ratio "$t_o" "$t_e") | $(ratio "$t_o" "$t_t") | $(mib "$m_o") | $(mib "$m_e") | $(mib "$m_t") | $(ratio "$m_o" "$m_e") | $(ratio "$m_o" "$m_t") | $g_o | $g_e | $g_t | $(ratio3 "$g_o" "$g_e") | $(ratio3 "$g_o" "$g_t") |${3:-}"
}

print_rows=(); minify_rows=(); phase_rows=()
for path in "${inputs[@]}"; do
  name=$(basename "$path"); bytes=$(stat -c %s "$path")
  # parse + print; jstool's in-process parse rate is the best of ten --stats runs
  row "$jstool print --goal module $path" /dev/null "$esbuild $path --format=esm --log-level=error" \
      "node $terser $path --module"
  read -r parse_mbs print_mbs < <(for _ in $(seq 10); do
      "$jstool" print --stats --goal module "$path" -o /dev/null 2>&1; done |
    sed -E 's/parse [0-9.]+ ms \(([0-9.]+) MB\/s\), print [0-9.]+ ms \(([0-9.]+) MB\/s\).*/\1 \2/' | sort -n -r | head -1)
  tree=$("$jstool" parse --syntax-only --stats --goal module "$path" 2>&1 | sed -E 's/.*\(([0-9.]+) per input byte\).*/\1/')
  print_rows+=("$(line "$name" "$bytes" " $parse_mbs | $print_mbs | $tree |")")
  # minify
  row "$jstool minify --goal module $path" "$tmp/out.js" "$esbuild $path --minify --format=esm --log-level=error" \
      "node $terser $path --module -c -m"
  met=$(awk -v t="$t_o" -v te="$t_e" -v g="$g_o" -v ge="$g_e" -v m="$m_o" -v me="$m_e" 'BEGIN {
    s = (t <= te ? "time met" : "time NOT met") ", " (g <= 1.03 * ge ? "gzip met" : "gzip NOT met") ", " \
        (m <= 2 * me ? "memory met" : "memory NOT met"); print s }')
  minify_rows+=("$(line "$name" "$bytes" " $met |")")
  # phases of the minifier, fastest of five by their sum
  phase=$(for _ in 1 2 3 4 5; do "$jstool" minify --stats --goal module "$path" -o /dev/null 2>&1; done |
    sed -E 's/parse ([0-9.]+) ms, semantic ([0-9.]+) ms, compress ([0-9.]+) ms, mangle ([0-9.]+) ms, print ([0-9.]+) ms.*/\1 \2 \3 \4 \5/' |
    awk '{ print $1 + $2 + $3 + $4 + $5, $0 }' | sort -n | head -1)
  phase_rows+=("$(awk -v n="$name" -v b="$bytes" '{ printf "| %s | %.2f (%.0f MB/s) | %.2f | %.2f | %.2f | %.2f | %.2f |", n, $2, b / 1e6 / ($2 / 1e3), $3, $4, $5, $6, $1 }' <<<"$phase")")
done

echo "### parse + print"
echo
header " parse alone MB/s | print alone MB/s | tree B per input B |" "---:|---:|---:|"
printf '%s\n' "${print_rows[@]}"
echo
echo "### minify"
echo
header " targets |" "---|"
printf '%s\n' "${minify_rows[@]}"
echo
echo "### phases of jstool minify (ms, fastest of five)"
echo
echo "| input | parse | semantic | compress | mangle | print | sum |"
echo "|---|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${phase_rows[@]}"
echo
echo "esbuild $("$esbuild" --version) (GOMAXPROCS=1), terser $(node "$terser" --version | sed 's/^terser //'), node $(node --version), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
