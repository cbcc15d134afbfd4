#!/usr/bin/env bash
# How every parser of untrusted text scales: N and 4N bytes of ordinary and adversarial input,
# the ratio of the two times (linear is about 4). Exits non-zero when a ratio is above 6.
#   bench/scaling.sh [N_BYTES] [BUILD_DIR]
# The in-process parsers run in build/bench_scaling_driver; the schema validator runs as
# `engine validate-schema`, best of three, on generated files, less the time of a process that
# validates nothing (differences below 1 ms, within the noise of a process start, count as 1 ms).
set -u
cd "$(dirname "$0")/.."
N=${1:-100000}
BUILD=${2:-build}
cmake --build "$BUILD" --target bench_scaling_driver engine -j8 >/dev/null || exit 2

status=0
"$BUILD/bench_scaling_driver" "$N" || status=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes schema and data files for one case and size: $1 case, $2 bytes of data (ordinary),
# subschemas (allOf list) or links of the chain (anyOf chain), $3 output prefix.
generate() {
  python3 - "$@" <<'EOF'
import json, sys
case, size, prefix = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if case == "ordinary":
    schema = {"type": "array", "items": {"type": "object", "required": ["id", "name"], "properties": {
        "id": {"type": "integer", "minimum": 0}, "name": {"type": "string", "maxLength": 40},
        "tags": {"type": "array", "items": {"enum": ["a", "b", "c"]}}}}}
    item = {"id": 1, "name": "an item of the list", "tags": ["a", "c"]}
    data = [item] * max(1, size // len(json.dumps(item)))
elif case == "trivial":
    schema, data = {}, 1
elif case == "allOf list":
    schema = {"allOf": [{"type": "integer", "minimum": i} for i in range(size)]}
    data = size
else:
    # `size` definitions, each referring twice to the next; the last is {"type": "string"}, which
    # the data 1 fails.
    defs = {}
    for i in range(size):
        nxt = {"$ref": "#/definitions/d%d" % (i + 1)}
        defs["d%d" % i] = {"anyOf": [nxt, nxt]}
    defs["d%d" % size] = {"type": "string"}
    schema = {"definitions": defs, "$ref": "#/definitions/d0"}
    data = 1
json.dump(schema, open(prefix + ".schema.json", "w"))
json.dump(data, open(prefix + ".data.json", "w"))
EOF
}

# Best of three wall times of one validation, in microseconds.
best_us() {
  local best=""
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s%N)
    timeout 120 "$BUILD/engine" validate-schema "$1.schema.json" "$1.data.json" >/dev/null 2>&1
    t1=$(date +%s%N)
    local us=$(( (t1 - t0) / 1000 ))
    if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
  done
  echo "$best"
}

# The time of a process that validates nothing, taken off every figure below.
generate trivial 0 "$work/trivial"
base=$(best_us "$work/trivial")

# Ordinary data of 10N bytes; a flat allOf of N/2 and 2N subschemas (about 15N and 60N bytes);
# an anyOf chain of 60 and 240 links (a longer one passes the 256-link $ref limit).
for entry in "ordinary:$((10 * N))" "allOf list:$((N / 2))" "anyOf chain:60"; do
  name=${entry%%:*}
  size=${entry##*:}
  generate "$name" "$size" "$work/small"
  generate "$name" $((4 * size)) "$work/large"
  small=$(( $(best_us "$work/small") - base ))
  large=$(( $(best_us "$work/large") - base ))
  ((small > 0)) || small=0
  ((large > 0)) || large=0
  ratio=$(awk -v a="$small" -v b="$large" 'BEGIN { printf "%.1f", (b > 1000 ? b : 1000) / (a > 1000 ? a : 1000) }')
  mark=""
  if awk -v r="$ratio" 'BEGIN { exit !(r > 6) }'; then
    mark="  above 6"
    status=1
  fi
  printf "%-18s %-20s %10.2f ms %10.2f ms %6sx%s\n" "schema" "$name" "$(awk -v u="$small" 'BEGIN{print u/1000}')" \
    "$(awk -v u="$large" 'BEGIN{print u/1000}')" "$ratio" "$mark"
done
exit $status
