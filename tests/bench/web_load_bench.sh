#!/usr/bin/env bash
# web_load_bench: the built program's web interface under 64 concurrent connections, beside
# lighttpd serving a static file of the same size with keep-alive off, in the same run.
# Reports requests per second, p50 and p99 latency and non-200 replies for both, and the
# program's threads, descriptors and RSS before the load, right after it and once it settled.
#
# Usage: tests/bench/web_load_bench.sh      (run by hand, not by CI)
# Environment: BUILD_DIR (default build-bench, a Release build), REQUESTS (default 100000),
# CONNECTIONS (64), PORT (18480), LIGHTTPD_PORT (18481), WRK_SECONDS (10; 0 skips the wrk pass).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$(realpath -m "${BUILD_DIR:-build-bench}")
requests=${REQUESTS:-100000}
connections=${CONNECTIONS:-64}
port=${PORT:-18480}
lport=${LIGHTTPD_PORT:-18481}
wrk_seconds=${WRK_SECONDS:-10}

scripts/deps.sh bench

[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -t korvane
g++ -std=c++20 -O2 -pthread -o "$build/web_load_client" tests/bench/web_load_client.cpp

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/config" "$work/xdg" "$work/run" "$work/www"
chmod 700 "$work/run"

user=bench
password=load
digest=$(printf %s "$password" | md5sum | cut -d' ' -f1 | tr a-f A-F)
auth="Authorization: Basic $(printf %s "$user:$password" | base64)"
cat >"$work/config/korvane.ini" <<EOF
[WebInterface]
Enabled=1
IP=127.0.0.1
Port=$port
Username=$user
Password=$digest
EOF
chmod 600 "$work/config/korvane.ini"

QT_QPA_PLATFORM=offscreen KORVANE_CONFIG_DIR="$work/config" XDG_CONFIG_HOME="$work/xdg" \
  XDG_RUNTIME_DIR="$work/run" dbus-run-session -- "$build/korvane" >"$work/korvane.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  curl -s -o /dev/null -H "$auth" "http://127.0.0.1:$port/" && break
  sleep 0.1
done
program=$(pgrep -n -f "^$build/korvane$")
pids=("$program" "${pids[@]}")

# What the program holds: threads, descriptors, RSS in KiB.
holdings() {
  echo "threads $(ls /proc/"$program"/task | wc -l)  descriptors $(ls /proc/"$program"/fd | wc -l)" \
    " rss_kib $(awk '/^VmRSS/ {print $2}' /proc/"$program"/status)"
}

page=$(curl -s -H "$auth" "http://127.0.0.1:$port/" | wc -c)
head -c "$page" /dev/zero | tr '\0' x >"$work/www/page.html"
"$build/web_load_client" 127.0.0.1 "$port" / "$connections" 2000 4 "$auth" >/dev/null
sleep 6  # idle workers of the warm-up go
before=$(holdings)

# Once idle workers have ended, threads and descriptors are back where they were.
settle() {
  local now=""
  for _ in $(seq 30); do
    sleep 1
    now=$(holdings)
    [ "${now%% rss*}" = "${before%% rss*}" ] && break
  done
  echo "$now"
}

echo "== program: $requests requests of / ($page bytes), $connections connections"
ours=$("$build/web_load_client" 127.0.0.1 "$port" / "$connections" "$requests" 4 "$auth")
echo "$ours"
echo "holdings before:        $before"
echo "holdings after load:    $(holdings)"
echo "holdings settled:       $(settle)"
# A second round shows whether anything grows from one load to the next.
"$build/web_load_client" 127.0.0.1 "$port" / "$connections" "$requests" 4 "$auth" >/dev/null
echo "settled after round 2:  $(settle)"

cat >"$work/lighttpd.conf" <<EOF
server.document-root = "$work/www"
server.bind = "127.0.0.1"
server.port = $lport
server.max-keep-alive-requests = 0
server.errorlog = "$work/lighttpd.log"
EOF
lighttpd -D -f "$work/lighttpd.conf" &
pids+=($!)
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$lport/page.html" && break
  sleep 0.1
done
"$build/web_load_client" 127.0.0.1 "$lport" /page.html "$connections" 2000 4 >/dev/null
echo "== lighttpd: $requests requests of a $page-byte file, keep-alive off"
theirs=$("$build/web_load_client" 127.0.0.1 "$lport" /page.html "$connections" "$requests" 4)
echo "$theirs"

rps() { sed -E 's/.* rps ([0-9]+) .*/\1/' <<<"$1"; }
awk -v a="$(rps "$ours")" -v b="$(rps "$theirs")" 'BEGIN {printf "throughput ratio program/lighttpd %.2f\n", a / b}'

if [ "$wrk_seconds" -gt 0 ]; then
  echo "== wrk -t4 -c$connections -d${wrk_seconds}s, program"
  wrk -t4 -c"$connections" -d"${wrk_seconds}s" --latency -H "$auth" -H "Connection: close" \
    "http://127.0.0.1:$port/" | grep -E "Requests/sec|50%|99%|Non-2xx|Socket errors" || true
  echo "== wrk -t4 -c$connections -d${wrk_seconds}s, lighttpd"
  wrk -t4 -c"$connections" -d"${wrk_seconds}s" --latency -H "Connection: close" \
    "http://127.0.0.1:$lport/page.html" | grep -E "Requests/sec|50%|99%|Non-2xx|Socket errors" || true
fi
