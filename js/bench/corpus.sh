#!/usr/bin/env bash
# Minified size, time and memory against esbuild (one thread) over a varied corpus of real files.
#   js/bench/corpus.sh JSTOOL ESBUILD FILE...
# Each file is minified by `jstool minify --goal unambiguous` and by `esbuild --minify
# --platform=neutral` (with --format=esm when the file has import or export lines, so that both
# rename the top level of modules only). The neutral platform keeps esbuild from defining
# process.env.NODE_ENV as "production", which would delete development branches: a define, not
# minification. Time is the fastest of RUNS (default 5) wall times, memory the peak RSS of one run,
# size gzip -9 -n. Prints a Markdown table and the medians of the ratios.
set -euo pipefail
jstool=$1 esbuild=$2; shift 2
runs=${RUNS:-5}
export GOMAXPROCS=1
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

wall_us() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N); echo $(( (t1 - t0) / 1000 )); }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
rss_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
gz() { gzip -9 -n <"$1" | wc -c; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

echo "| file | bytes | ours gz | esbuild gz | gz js/esb | ours ms | esbuild ms | time js/esb | ours MB | esbuild MB | RSS js/esb |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
: >"$tmp/ratios"
for f in "$@"; do
  format=()
  grep -qE '^(export|import)[ {*]' "$f" && format=(--format=esm)
  ours=("$jstool" minify --goal unambiguous "$f" -o "$tmp/ours.js")
  esb=("$esbuild" "$f" --minify --platform=neutral "${format[@]}" --log-level=error --outfile="$tmp/esb.js")
  "${ours[@]}" && "${esb[@]}"
  g_o=$(gz "$tmp/ours.js"); g_e=$(gz "$tmp/esb.js")
  # Rounds alternate between the two tools, so that a change in the machine's load falls on both.
  b_o= b_e=
  for _ in $(seq "$runs"); do
    u=$(wall_us "${ours[@]}"); if [ -z "$b_o" ] || [ "$u" -lt "$b_o" ]; then b_o=$u; fi
    u=$(wall_us "${esb[@]}"); if [ -z "$b_e" ] || [ "$u" -lt "$b_e" ]; then b_e=$u; fi
  done
  t_o=$(ms "$b_o"); t_e=$(ms "$b_e")
  m_o=$(rss_kib "${ours[@]}"); m_e=$(rss_kib "${esb[@]}")
  rg=$(ratio "$g_o" "$g_e"); rt=$(ratio "$t_o" "$t_e"); rm=$(ratio "$m_o" "$m_e")
  echo "$rg $rt $rm" >>"$tmp/ratios"
  name=${f#*node_modules/}
  echo "| $name | $(stat -c %s "$f") | $g_o | $g_e | $rg | $t_o | $t_e | $rt | $(awk -v k="$m_o" 'BEGIN{printf "%.1f", k/1024}') | $(awk -v k="$m_e" 'BEGIN{printf "%.1f", k/1024}') | $rm |"
done
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
echo
echo "Medians over $# files: gzip $(cut -d' ' -f1 "$tmp/ratios" | median), time $(cut -d' ' -f2 "$tmp/ratios" | median), RSS $(cut -d' ' -f3 "$tmp/ratios" | median); largest gzip ratio $(cut -d' ' -f1 "$tmp/ratios" | sort -n | tail -1)."
