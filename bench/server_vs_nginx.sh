#!/usr/bin/env bash
# Requests per second and latency percentiles of `engine preview` against nginx, both serving the
# same folder on loopback with one request per connection (Connection: close), measured with wrk
# in one run, alternating rounds so that both see the same machine load.
#   bench/server_vs_nginx.sh [SECONDS_PER_ROUND] [ROUNDS] [CONNECTIONS]
# Needs a release build in build/ (scripts/setup), wrk, and nginx, which this script installs for
# the benchmark only (it is not part of scripts/setup). Target: engine >= 70 % of nginx's rate.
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

work=$(mktemp -d)
engine_pid=; nginx_started=
cleanup() {
  [ -n "$engine_pid" ] && kill "$engine_pid" 2>/dev/null || true
  [ -n "$nginx_started" ] && nginx -c "$work/nginx.conf" -p "$work" -s stop 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# nginx workers may run as an unprivileged user: they must be able to read the folder.
chmod 755 "$work"
mkdir -p "$work/app/dist"
echo '{}' > "$work/app/orvane.json"
echo '<!doctype html><title>bench</title>' > "$work/app/dist/index.html"
head -c 10240 /dev/zero | tr '\0' 'x' > "$work/app/dist/file10k.txt"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
engine_port=$(free_port); nginx_port=$(free_port)

(cd "$work/app" && exec "$engine" preview --port "$engine_port" > "$work/engine.log" 2>&1) &
engine_pid=$!
cat > "$work/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $work/tmp-body;
  proxy_temp_path $work/tmp-proxy;
  fastcgi_temp_path $work/tmp-fcgi;
  uwsgi_temp_path $work/tmp-uwsgi;
  scgi_temp_path $work/tmp-scgi;
  types { text/plain txt; text/html html; }
  server { listen 127.0.0.1:$nginx_port; root $work/app/dist; }
}
CONF
nginx -c "$work/nginx.conf" -p "$work"
nginx_started=1
for port in "$engine_port" "$nginx_port"; do
  for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$port/file10k.txt" && break; sleep 0.1; done
done

run() {  # name port -> "rps p50 p90 p99 errors"
  local out
  out=$(wrk -t2 -c"$conns" -d"${secs}s" --timeout 5s --latency -H "Connection: close" "http://127.0.0.1:$2/file10k.txt")
  local rps p50 p90 p99 errs
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p50=$(awk '$1=="50%" {print $2}' <<<"$out"); p90=$(awk '$1=="90%" {print $2}' <<<"$out"); p99=$(awk '$1=="99%" {print $2}' <<<"$out")
  errs=$(grep -E "Socket errors|Non-2xx" <<<"$out" | tr '\n' ' ' || true)
  printf '%-7s %10s req/s   p50 %-9s p90 %-9s p99 %-9s %s\n' "$1" "$rps" "$p50" "$p90" "$p99" "${errs:-no errors}"
  echo "$rps" >> "$work/$1.rps"
}

chmod -R a+rX "$work/app"
echo "10 KB file, $conns connections, ${secs}s per round, $rounds rounds, Connection: close; $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
for r in $(seq "$rounds"); do
  run engine "$engine_port"
  run nginx "$nginx_port"
done
sum() { awk '{s+=$1} END {printf "%.0f", s/NR}' "$1"; }
e=$(sum "$work/engine.rps"); n=$(sum "$work/nginx.rps")
ratio=$(awk -v e="$e" -v n="$n" 'BEGIN {printf "%.0f", 100*e/n}')
echo "mean: engine $e req/s, nginx $n req/s: engine at ${ratio} % of nginx (target >= 70 %)"
