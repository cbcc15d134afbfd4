#!/usr/bin/env bash
# Side by side on the same inputs, in one run:
#  1. PNG recompression at High effort against optipng -o2 and zopflipng (default settings).
#     Targets: total size <= 1.05 x zopflipng's in <= half its time, and smaller than optipng's.
#  2. Precompression of a ~10 MB text set against the brotli (-q 11 -w 24), zopfli (--i15) and
#     gzip -9 command-line tools.
# Usage: bench/optimise.sh [build-folder]   (default: build; needs bench_optimise_driver built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
driver=$build/bench_optimise_driver
[ -x "$driver" ] || { echo "build $driver first (ninja -C $build bench_optimise_driver)"; exit 1; }

need=()
for tool in optipng:optipng zopflipng:zopfli brotli:brotli gzip:gzip python3:python3; do
  command -v "${tool%%:*}" >/dev/null || need+=("${tool##*:}")
done
if ((${#need[@]})); then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
elapsed() { python3 -c "print(f'{$2 - $1:.3f}')"; }
total_size() { find "$1" -type f -name "$2" -printf '%s\n' | awk '{s+=$1} END {print s+0}'; }

# --- PNG set: generated images plus the PNGs that Debian packages ship on this machine ----------
mkdir -p "$work/set"
python3 - "$work/set" <<'PY'
import random, struct, sys, zlib
from pathlib import Path
out = Path(sys.argv[1])
def chunk(k, d): return struct.pack(">I", len(d)) + k + d + struct.pack(">I", zlib.crc32(k + d) & 0xFFFFFFFF)
def png(name, w, h, ctype, rows):
    raw = b"".join(b"\0" + r for r in rows)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, ctype, 0, 0, 0))
    (out / name).write_bytes(data + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
rnd = random.Random(1)
W, H = 512, 384
png("gradient.png", W, H, 2, [bytes(v for x in range(W) for v in (x // 2, y * 255 // H, (x + y) // 4 % 256)) for y in range(H)])
png("alpha_gradient.png", W, H, 6, [bytes(v for x in range(W) for v in (200, x // 2, 90, y * 255 // H)) for y in range(H)])
# A "photo": smooth random field with a little noise.
field = [[rnd.randrange(256) for _ in range(W // 32 + 2)] for _ in range(H // 32 + 2)]
def smooth(x, y):
    gx, gy = x / 32, y / 32; ix, iy = int(gx), int(gy); fx, fy = gx - ix, gy - iy
    a = field[iy][ix] * (1 - fx) + field[iy][ix + 1] * fx
    b = field[iy + 1][ix] * (1 - fx) + field[iy + 1][ix + 1] * fx
    return int(a * (1 - fy) + b * fy)
png("photo.png", W, H, 2, [bytes(v for x in range(W) for v in ((smooth(x, y) + rnd.randrange(6)) % 256,
     (smooth(y, x % H) + rnd.randrange(6)) % 256, smooth(x, y) // 2)) for y in range(H)])
# A "screenshot": flat panels with text-like marks, few colours.
cols = [(255, 255, 255), (30, 30, 30), (0, 120, 215), (240, 240, 240), (200, 60, 60)]
png("screenshot.png", W, H, 2, [bytes(v for x in range(W) for v in cols[(1 if (x % 7 < 2 and y % 12 < 8 and x > 40) else
     (2 if y < 30 else (3 if x < 40 else 0))) if (x * y) % 97 else 4]) for y in range(H)])
png("grey_chart.png", W, H, 0, [bytes(255 - (x + y) % 64 if (x % 50) else 0 for x in range(W)) for y in range(H)])
PY
find /usr/share -name '*.png' -size +20k -size -2M 2>/dev/null | sort > "$work/pngs.txt" || true
head -24 "$work/pngs.txt" | while read -r f; do
  cp "$f" "$work/set/sys-$(echo "$f" | md5sum | cut -c1-8)-$(basename "$f")"
done
count=$(find "$work/set" -name '*.png' | wc -l)
orig=$(total_size "$work/set" '*.png')
echo "PNG set: $count files, $orig bytes"

for tool in engine optipng zopflipng; do
  rm -rf "$work/$tool" && cp -r "$work/set" "$work/$tool"
done
read -r t_engine c_engine < <("$driver" png "$work/engine" high | tail -1)
start=$(now)
for f in "$work/optipng"/*.png; do optipng -quiet -o2 "$f"; done
t_optipng=$(elapsed "$start" "$(now)")
start=$(now)
# zopflipng never overwrites a smaller existing output, so it writes to a fresh folder.
mkdir -p "$work/zopflipng-out"
for f in "$work/zopflipng"/*.png; do zopflipng -y "$f" "$work/zopflipng-out/$(basename "$f")" >/dev/null; done
for f in "$work/zopflipng"/*.png; do
  o="$work/zopflipng-out/$(basename "$f")"
  [ -f "$o" ] && [ "$(stat -c %s "$o")" -lt "$(stat -c %s "$f")" ] && mv "$o" "$f"
done
rm -rf "$work/zopflipng-out"
t_zopfli=$(elapsed "$start" "$(now)")
# The engine spreads files over the cores; zopflipng once more with one process per core, for the
# comparison at equal parallelism (sizes are the same as the sequential run's).
rm -rf "$work/zopflipng-par" && cp -r "$work/set" "$work/zopflipng-par" && mkdir -p "$work/zopflipng-par-out"
start=$(now)
find "$work/zopflipng-par" -name '*.png' -print0 |
  xargs -0 -P "$(nproc)" -I{} sh -c 'zopflipng -y "$1" "$2/$(basename "$1")" >/dev/null' _ {} "$work/zopflipng-par-out"
t_zopfli_par=$(elapsed "$start" "$(now)")
s_engine=$(total_size "$work/engine" '*.png')
s_optipng=$(total_size "$work/optipng" '*.png')
s_zopfli=$(total_size "$work/zopflipng" '*.png')
python3 - "$orig" "$s_engine" "$t_engine" "$c_engine" "$s_optipng" "$t_optipng" "$s_zopfli" "$t_zopfli" \
  "$t_zopfli_par" <<'PY'
import sys
orig, se, te, ce, so, to, sz, tz, tzp = (float(v) for v in sys.argv[1:])
print(f"{'tool':<30}{'bytes':>12}{'of input':>10}{'seconds':>10}")
for name, s, t in (("engine (High)", se, te), ("optipng -o2", so, to), ("zopflipng", sz, tz),
                   ("zopflipng, a process per core", sz, tzp)):
    print(f"{name:<30}{int(s):>12}{s / orig:>10.3f}{t:>10.2f}")
print(f"engine CPU seconds, all threads: {ce:.2f}")
print(f"size vs zopflipng: {se / sz:.3f}x (target <= 1.05)   time vs zopflipng: {te / tz:.2f}x (target <= 0.5)")
print(f"time vs zopflipng run a process per core: {te / tzp:.2f}x   CPU time vs zopflipng: {ce / tz:.2f}x")
print(f"size vs optipng -o2: {se / so:.3f}x (target < 1)")
PY

# --- Precompression: ~10 MB of text ----------------------------------------------------------------
mkdir -p "$work/text"
find /usr/include /usr/share/doc -type f \( -name '*.h' -o -name '*.html' -o -name '*.txt' -o -name '*.css' \) \
  -size +4k 2>/dev/null | sort > "$work/texts.txt" || true
total=0
while read -r f; do
  ((total >= 10485760)) && break
  cp "$f" "$work/text/$(echo "$f" | md5sum | cut -c1-10).txt"
  total=$((total + $(stat -c %s "$f")))
done < "$work/texts.txt"
text_bytes=$(total_size "$work/text" '*.txt')
text_files=$(find "$work/text" -name '*.txt' | wc -l)
echo
echo "Text set: $text_files files, $text_bytes bytes"
rm -rf "$work/peer" && cp -r "$work/text" "$work/peer"
read -r t_pre c_pre < <("$driver" precompress "$work/text" | tail -1)
start=$(now)
for f in "$work/peer"/*.txt; do brotli -q 11 -w 24 -k -f -o "$f.br" "$f"; done
t_br=$(elapsed "$start" "$(now)")
start=$(now)
for f in "$work/peer"/*.txt; do zopfli --i15 -c "$f" > "$f.zgz"; done
t_zop=$(elapsed "$start" "$(now)")
start=$(now)
for f in "$work/peer"/*.txt; do gzip -9 -k -c "$f" > "$f.gz"; done
t_gz=$(elapsed "$start" "$(now)")
python3 - "$text_bytes" "$t_pre" "$c_pre" "$(total_size "$work/text" '*.br')" "$(total_size "$work/text" '*.gz')" \
  "$t_br" "$(total_size "$work/peer" '*.br')" "$t_zop" "$(total_size "$work/peer" '*.zgz')" \
  "$t_gz" "$(total_size "$work/peer" '*.gz')" <<'PY'
import sys
n, tp, cp, ebr, egz, tbr, pbr, tz, pz, tg, pg = (float(v) for v in sys.argv[1:])
print(f"{'':<34}{'ratio':>8}{'seconds':>10}")
print(f"{'engine precompress (.br + .gz)':<34}{'':>8}{tp:>10.2f}")
print(f"{'  engine .br':<34}{ebr / n:>8.4f}")
print(f"{'  engine .gz':<34}{egz / n:>8.4f}")
print(f"{'brotli -q 11 -w 24':<34}{pbr / n:>8.4f}{tbr:>10.2f}")
print(f"{'zopfli --i15':<34}{pz / n:>8.4f}{tz:>10.2f}")
print(f"{'gzip -9':<34}{pg / n:>8.4f}{tg:>10.2f}")
print(f"engine CPU seconds, all threads: {cp:.2f}")
print(f"engine time vs brotli + zopfli: {tp / (tbr + tz):.2f}x   CPU time: {cp / (tbr + tz):.2f}x")
PY
