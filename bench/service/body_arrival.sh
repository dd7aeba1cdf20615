#!/usr/bin/env bash
# The loop while a huge request body arrives: the built kalvex-os in a scratch home holding a
# few hundred assets, sent one 60 MiB text creation at a time from Python's http.client (as a
# plug-in's script sends it) while a health prober runs; each run's longest health wait, the
# worst of them, beside the same probe on the idle service:
#
#   row                                                  figure            baseline
#   longest health wait while a 60 MiB body arrives      ms (worst of N,   the same probe on
#                                                        goal <= 100)      the idle service
#
# Usage: bench/service/body_arrival.sh [build-dir]   (default ./build, already built)
# BODY_RUNS (default 3) sets N, HUGE_MIB (default 60) the text's size, STORED_ASSETS (default
# 200) the assets stored first. SERVICE_BINARY runs another kalvex-os build. Only 127.0.0.1 is
# contacted.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
here="$root/bench/service"
runs=${BODY_RUNS:-3}
huge_mib=${HUGE_MIB:-60}
# shellcheck source=outside_support.sh
source "$here/outside_support.sh"
ensure_wrk
if [ -z "${SERVICE_BINARY:-}" ]; then
  cmake --build "$build" --target kalvex-os >/dev/null
fi
echo "load at start: $(load)"

create_huge() {
  python3 - "$port" "$work/huge.json" <<'PY'
import http.client, sys
body = open(sys.argv[2], "rb").read()
connection = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=600)
connection.request("POST", "/assets/create", body, {"Content-Type": "application/json"})
answer = connection.getresponse()
answer.read()
if answer.status != 200:
    raise SystemExit(f"the creation answered {answer.status}")
PY
}

home="$work/body"
start_service "$home"
url="http://127.0.0.1:$port"
register_application
fill_to "${STORED_ASSETS:-200}"
write_huge_seed "$huge_mib" "$work/huge.json"
idle_ms=$(longest_wait_during sleep 4)
worst=0
waits=()
for _ in $(seq "$runs"); do
  ms=$(longest_wait_during create_huge)
  waits+=("$ms")
  [ "$ms" -gt "$worst" ] && worst=$ms
done
stop_service
echo "each run's longest wait (ms): ${waits[*]}" >&2

echo
printf '%-56s %10s %10s %8s\n' "measure" "figure" "baseline" "ratio"
printf '%-56s %10s %10s %8s\n' "longest health wait while a ${huge_mib} MiB body arrives (ms)" "$worst" "$idle_ms" \
  "$(ratio "$idle_ms" "$worst")"
echo "ratios: baseline/figure (higher is better); worst of $runs runs, goal <= 100 ms"
echo "load at end: $(load)"
