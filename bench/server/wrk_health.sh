#!/usr/bin/env bash
# Throughput of the HTTP runtime against a minimal Beast server on the same loop model: wrk
# drives GET /.well-known/health on each (127.0.0.1 only) and the script prints requests/s, p99
# latency and the ratio runtime/minimal. Fails when the runtime reaches less than 60% of the
# minimal server.
#
# Usage: bench/server/wrk_health.sh [build-dir]   (default ./build; configured like `make` if new)
# The machine should be otherwise quiet: the two runs are compared with each other.
# SPDLOG_LEVEL reaches the runtime (e.g. SPDLOG_LEVEL=debug to include the request log).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
min_ratio=0.60

if ! command -v wrk >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends wrk
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" >/dev/null
fi
cmake --build "$build" -j "${JOBS:-3}" --target health_runtime_server minimal_beast_server

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a server whose first output line is its port; sets $port.
start() {
  local name=$1 out="$work/$1.out"
  "$build/bench/server/$name" >"$out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    port=$(head -n 1 "$out" 2>/dev/null || true)
    [[ "$port" =~ ^[0-9]+$ ]] && return 0
    sleep 0.1
  done
  echo "$name did not print its port:" >&2
  cat "$out" >&2
  exit 1
}

# wrk's latency figure ("850.00us", "1.20ms", "2.00s") in milliseconds.
millis() {
  awk -v t="$1" 'BEGIN {
    v = t + 0
    if (t ~ /us$/) v /= 1000; else if (t ~ /ms$/) v *= 1; else if (t ~ /m$/) v *= 60000; else if (t ~ /s$/) v *= 1000
    printf "%.3f", v
  }'
}

# Runs wrk against the named server; sets $rps and $p99 (ms).
measure() {
  local name=$1
  start "$name"
  local report="$work/$name.wrk"
  wrk -t2 -c50 -d10s --latency "http://127.0.0.1:$port/.well-known/health" >"$report"
  kill "${pids[-1]}" 2>/dev/null || true
  if grep -q "Non-2xx" "$report" || grep -q "Socket errors" "$report"; then
    echo "$name: wrk saw failed requests:" >&2
    cat "$report" >&2
    exit 1
  fi
  rps=$(awk '/^Requests\/sec:/ {print $2}' "$report")
  p99=$(millis "$(awk '$1 == "99%" {print $2}' "$report")")
}

echo "load: $(uptime | sed 's/.*load average: //')"
measure minimal_beast_server
minimal_rps=$rps minimal_p99=$p99
measure health_runtime_server
runtime_rps=$rps runtime_p99=$p99
ratio=$(awk -v r="$runtime_rps" -v m="$minimal_rps" 'BEGIN { printf "%.3f", r / m }')

printf '%-10s %12s %12s\n' "server" "requests/s" "p99 (ms)"
printf '%-10s %12s %12s\n' "minimal" "$minimal_rps" "$minimal_p99"
printf '%-10s %12s %12s\n' "runtime" "$runtime_rps" "$runtime_p99"
echo "ratio runtime/minimal: $ratio (at least $min_ratio required)"
echo "load: $(uptime | sed 's/.*load average: //')"
awk -v r="$ratio" -v m="$min_ratio" 'BEGIN { exit !(r >= m) }' || { echo "FAIL: the runtime is under ${min_ratio} of the minimal server" >&2; exit 1; }
