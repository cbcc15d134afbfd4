#!/usr/bin/env bash
# `engine preview` against nginx, both serving the same folder on loopback in one run:
#   1. requests per second and latency percentiles (wrk, one request per connection) for a 1 KB
#      file at 50 and 500 connections and a 10 KB file at CONNECTIONS, alternating rounds so that
#      both see the same machine load;
#   2. 500 concurrent downloads of a 10 MB file: rate and peak resident memory;
#   3. 5,000 connections trickling their request head a byte at a time: threads, and the latency
#      of ordinary requests beside them.
#   bench/server_vs_nginx.sh [SECONDS_PER_ROUND] [ROUNDS] [CONNECTIONS]
# Needs a release build in build/ (scripts/setup), wrk, python3, and nginx, which this script
# installs for the benchmark only (it is not part of scripts/setup). Targets: rates at least 0.9x
# nginx's (reported); peak memory of the downloads at most 200 MB, at most 520 threads and a p99
# under 100 ms beside the trickling connections (the script exits 1 when one of these is missed).
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-5}; rounds=${2:-3}; conns=${3:-32}
engine=$PWD/build/engine
[ -x "$engine" ] || { echo "bench: build/engine missing; run scripts/setup"; exit 1; }
need=()
command -v wrk >/dev/null || need+=(wrk)
command -v nginx >/dev/null || need+=(nginx-light)
if ((${#need[@]})); then
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
# The trickling clients and both servers need a descriptor each for thousands of connections.
ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d)
engine_pid=; nginx_started=; trickle_pid=
stop_engine() { [ -n "$engine_pid" ] && kill "$engine_pid" 2>/dev/null && wait "$engine_pid" 2>/dev/null || true; engine_pid=; }
cleanup() {
  [ -n "$trickle_pid" ] && kill "$trickle_pid" 2>/dev/null || true
  stop_engine
  [ -n "$nginx_started" ] && nginx -c "$work/nginx.conf" -p "$work" -s stop 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# nginx workers may run as an unprivileged user: they must be able to read the folder.
chmod 755 "$work"
mkdir -p "$work/app/dist"
echo '{}' > "$work/app/orvane.json"
echo '<!doctype html><title>bench</title>' > "$work/app/dist/index.html"
head -c 1024 /dev/zero | tr '\0' 'x' > "$work/app/dist/file1k.txt"
head -c 10240 /dev/zero | tr '\0' 'x' > "$work/app/dist/file10k.txt"
head -c $((10 << 20)) /dev/urandom > "$work/app/dist/file10m.bin"
chmod -R a+rX "$work/app"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
engine_port=$(free_port); nginx_port=$(free_port)
wait_ready() { for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$1/file1k.txt" && return; sleep 0.1; done; }

# A fresh process for each part, so that its peak memory and threads are that part's own.
start_engine() {
  stop_engine
  (cd "$work/app" && exec "$engine" preview --port "$engine_port" > "$work/engine.log" 2>&1) &
  engine_pid=$!
  wait_ready "$engine_port"
}
cat > "$work/nginx.conf" <<CONF
worker_processes auto;
worker_rlimit_nofile 65536;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 8192; }
http {
  access_log off;
  keepalive_timeout 0;
  sendfile on;
  client_body_temp_path $work/tmp-body;
  proxy_temp_path $work/tmp-proxy;
  fastcgi_temp_path $work/tmp-fcgi;
  uwsgi_temp_path $work/tmp-uwsgi;
  scgi_temp_path $work/tmp-scgi;
  types { text/plain txt; text/html html; application/octet-stream bin; }
  server { listen 127.0.0.1:$nginx_port backlog=4096; root $work/app/dist; }
}
CONF
nginx -c "$work/nginx.conf" -p "$work"
nginx_started=1
start_engine
wait_ready "$nginx_port"
nginx_pids() { local m; m=$(cat "$work/nginx.pid"); echo "$m" $(pgrep -P "$m" || true); }
# Peak resident memory in MB: the process's own high-water mark (for nginx, master and workers summed).
peak_mb() { local kb=0; for p in "$@"; do kb=$((kb + $(awk '/VmHWM/ {print $2}' "/proc/$p/status"))); done; echo $((kb / 1024)); }
threads_of() { awk '/Threads/ {print $2}' "/proc/$1/status"; }

failed=0
verdict() { if awk -v v="$1" -v t="$2" "BEGIN {exit !(v $3 t)}"; then echo met; else echo MISSED; [ "${4:-}" = hard ] && failed=1; true; fi; }

run() {  # name port file connections -> "rps p50 p90 p99 errors"; appends the rate to work/name.rps
  local out rps p50 p90 p99 errs
  out=$(wrk -t4 -c"$4" -d"${secs}s" --timeout 5s --latency -H "Connection: close" "http://127.0.0.1:$2/$3")
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p50=$(awk '$1=="50%" {print $2}' <<<"$out"); p90=$(awk '$1=="90%" {print $2}' <<<"$out"); p99=$(awk '$1=="99%" {print $2}' <<<"$out")
  errs=$(grep -E "Socket errors|Non-2xx" <<<"$out" | tr '\n' ' ' || true)
  printf '  %-7s %10s req/s   p50 %-9s p90 %-9s p99 %-9s %s\n' "$1" "$rps" "$p50" "$p90" "$p99" "${errs:-no errors}"
  echo "$rps" >> "$work/$1.rps"
}
mean() { awk '{s+=$1} END {printf "%.0f", s/NR}' "$1"; }

echo "$(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg); ${secs}s per round, $rounds rounds, Connection: close, wrk -t4"
for case in "file1k.txt 50" "file1k.txt 500" "file10k.txt $conns"; do
  set -- $case
  echo "$1, $2 connections:"
  rm -f "$work/engine.rps" "$work/nginx.rps"
  for _ in $(seq "$rounds"); do
    run engine "$engine_port" "$1" "$2"
    run nginx "$nginx_port" "$1" "$2"
  done
  e=$(mean "$work/engine.rps"); n=$(mean "$work/nginx.rps")
  ratio=$(awk -v e="$e" -v n="$n" 'BEGIN {printf "%.2f", e/n}')
  echo "  mean: engine $e req/s, nginx $n req/s: ${ratio}x (target >= 0.9x: $(verdict "$ratio" 0.9 ">="))"
done

echo "10 MB file, 500 concurrent downloads, ${secs}s:"
start_engine
rm -f "$work/engine.rps" "$work/nginx.rps"
run engine "$engine_port" file10m.bin 500
run nginx "$nginx_port" file10m.bin 500
e=$(mean "$work/engine.rps"); n=$(mean "$work/nginx.rps")
ratio=$(awk -v e="$e" -v n="$n" 'BEGIN {printf "%.2f", e/n}')
engine_mb=$(peak_mb "$engine_pid"); nginx_mb=$(peak_mb $(nginx_pids))
echo "  rate ${ratio}x nginx (target >= 0.9x: $(verdict "$ratio" 0.9 ">="))"
echo "  peak RSS: engine $engine_mb MB (target <= 200 MB: $(verdict "$engine_mb" 200 "<=" hard)), nginx $nginx_mb MB (master and workers)"

cat > "$work/trickle.py" <<'PY'
# Holds N connections open, each sending one byte of a request head every 2 s, and opens a new
# one whenever the server closes one; prints "ready" once all N are connected.
import selectors, socket, sys, time
port, n = int(sys.argv[1]), int(sys.argv[2])
def connect():
    s = socket.socket()
    s.connect(("127.0.0.1", port))
    s.setblocking(False)
    return s
conns = [connect() for _ in range(n)]
print("ready", flush=True)
head = b"GET /file1k.txt HTTP/1.1\r\nHost: localhost\r\nX-Pad: " + b"p" * 100000
sent = [0] * n
while True:
    for i, s in enumerate(conns):
        try:
            s.send(head[sent[i]:sent[i] + 1])
            sent[i] += 1
        except OSError:
            s.close()
            conns[i] = connect()
            sent[i] = 0
    time.sleep(2)
PY

trickle() {  # name port pid... -> threads and the latency of ordinary requests beside 5,000 tricklers
  local name=$1 port=$2; shift 2
  python3 "$work/trickle.py" "$port" 5000 > "$work/trickle.out" 2>&1 &
  trickle_pid=$!
  for _ in $(seq 300); do grep -q ready "$work/trickle.out" && break; sleep 0.1; done
  grep -q ready "$work/trickle.out" || { echo "  $name: the trickling clients could not connect: $(cat "$work/trickle.out")"; failed=1; }
  local out max=0 t p
  wrk -t1 -c4 -d"${secs}s" --timeout 5s --latency -H "Connection: close" "http://127.0.0.1:$port/file1k.txt" > "$work/wrk.out" &
  local wrk_pid=$!
  while kill -0 "$wrk_pid" 2>/dev/null; do
    t=0; for p in "$@"; do t=$((t + $(threads_of "$p"))); done
    ((t > max)) && max=$t
    sleep 0.2
  done
  wait "$wrk_pid" || true
  out=$(cat "$work/wrk.out")
  kill "$trickle_pid" 2>/dev/null || true; wait "$trickle_pid" 2>/dev/null || true; trickle_pid=
  trickle_p99=$(awk '$1=="99%" {print $2}' <<<"$out")
  trickle_threads=$max
  printf '  %-7s threads %-5s  ordinary requests: %s req/s, p99 %s %s\n' "$name" "$max" \
    "$(awk '/Requests\/sec/ {print $2}' <<<"$out")" "$trickle_p99" "$(grep -E "Socket errors|Non-2xx" <<<"$out" | tr '\n' ' ' || true)"
}
to_ms() { awk -v v="$1" 'BEGIN { if (v ~ /us$/) print v / 1000; else if (v ~ /ms$/) print v + 0; else print v * 1000 }'; }

echo "5,000 trickling connections, ordinary requests beside them (wrk -c4, ${secs}s):"
start_engine
trickle engine "$engine_port" "$engine_pid"
p99_ms=$(to_ms "$trickle_p99")
echo "  engine: threads target <= 520: $(verdict "$trickle_threads" 520 "<=" hard); p99 target < 100 ms: $(verdict "$p99_ms" 100 "<" hard)"
trickle nginx "$nginx_port" $(nginx_pids)
exit "$failed"
