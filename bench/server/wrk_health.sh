#!/usr/bin/env bash
# Throughput of the real service against a bare Beast server on the same loop model that does
# the same work per request (the health probe's SELECT and the request's log line): the built
# kalvex-os runs in a scratch home directory, wrk drives GET /.well-known/health on each
# (127.0.0.1 only), and the script prints requests/s, p99 latency and the ratio service/bare.
# Fails when the service reaches less than 60% of the bare server.
#
# Usage: bench/server/wrk_health.sh [build-dir]   (default ./build; configured like `make` if new)
# The two runs are compared with each other, so the machine's load weighs on both.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
min_ratio=0.60
# shellcheck source=../service/outside_support.sh
source "$root/bench/service/outside_support.sh"
ensure_wrk

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" >/dev/null
fi
cmake --build "$build" -j "${JOBS:-3}" --target kalvex-os minimal_beast_server >/dev/null

# wrk's latency figure ("850.00us", "1.20ms", "2.00s") in milliseconds.
millis() {
  awk -v t="$1" 'BEGIN {
    v = t + 0
    if (t ~ /us$/) v /= 1000; else if (t ~ /ms$/) v *= 1; else if (t ~ /m$/) v *= 60000; else if (t ~ /s$/) v *= 1000
    printf "%.3f", v
  }'
}

# Runs wrk against $port; sets $rps and $p99 (ms).
measure() {
  run_wrk -t2 -c64 -d10s --latency "http://127.0.0.1:$port/.well-known/health"
  p99=$(millis "$(awk '$1 == "99%" {print $2}' "$work/wrk.txt")")
}

echo "load: $(load)"
start_bare "$work/bare"
measure
bare_rps=$rps bare_p99=$p99
kill "$bare_pid"
start_service "$work/service"
measure
service_rps=$rps service_p99=$p99
ratio=$(ratio "$service_rps" "$bare_rps")

printf '%-10s %12s %12s\n' "server" "requests/s" "p99 (ms)"
printf '%-10s %12s %12s\n' "bare" "$bare_rps" "$bare_p99"
printf '%-10s %12s %12s\n' "service" "$service_rps" "$service_p99"
echo "ratio service/bare: $ratio (at least $min_ratio required)"
echo "load: $(load)"
awk -v r="$ratio" -v m="$min_ratio" 'BEGIN { exit !(r >= m) }' || { echo "FAIL: the service is under ${min_ratio} of the bare server" >&2; exit 1; }
