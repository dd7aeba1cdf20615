#!/usr/bin/env bash
# How long the loop is held by each route whose work grows with the store: the built kalvex-os
# in a scratch home filled to SCALE assets (default 10,000), each route asked once while a
# health prober asks GET "/.well-known/health" every few milliseconds; the row is the longest
# wait for a health answer while the route answers, beside the same for GET "/assets" (goal:
# <= 50 ms each).
#
# Usage: bench/service/route_loop_waits.sh [build-dir]   (default ./build, already built)
# SCALE sets the store's size, REPEAT the lines of each snippet (default 20: create_seed.lua; the
# snippets are Python, so that a save suggestion compares every one of them);
# SERVICE_BINARY runs another kalvex-os build (an older one, to
# compare in the same sitting). Only 127.0.0.1 is contacted.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
here="$root/bench/service"
scale=${SCALE:-10000}
export REPEAT=${REPEAT:-20}
export FILL_KIND=python
# shellcheck source=outside_support.sh
source "$here/outside_support.sh"
ensure_wrk
if [ -z "${SERVICE_BINARY:-}" ]; then
  cmake --build "$build" --target kalvex-os >/dev/null
fi

# The routes measured, one a line, GET unless a method comes first; "{connector}" stands for a
# connected plug-in's identifier. A POST sends its body from `bodies`.
routes=(
  "/assets"
  "/assets/related"
  "/{connector}/snapshot"
  "/assets/search?query=a"
  "POST /{connector}/suggestion"
)
declare -A bodies=(
  # Python unlike every stored snippet: saving it is advised, and the answer lists every one.
  ["/{connector}/suggestion"]='{"asset":{"format":{"fragment":{"string":{"raw":"@dataclass\nclass Point:\n    x: int = 0\n    y: int = 0\n\n    @property\n    def norm(self):\n        return {'"'"'x'"'"': self.x, '"'"'pairs'"'"': [(a, b) for a, b in zip([1], [2])]}\n"},"metadata":{"ext":"py"}}}}}'
)

echo "load at start: $(load)"
home="$work/routes"
start_service "$home"
url="http://127.0.0.1:$port"
register_application
fill_to "$scale"
connector=$(curl -fs --max-time 10 -X POST -H 'Content-Type: application/json' \
  --data '{"application":{"name":"VS_CODE","version":"1.0.0","platform":"LINUX"}}' "$url/connect" |
  python3 -c "import json,sys; print(json.load(sys.stdin)['application']['id'])")
# Every asset's text made once, as after any listing.
curl -fs -o /dev/null --max-time 600 "$url/assets"

# The longest health wait (ms) while curl asks with the arguments given; sets $longest_ms.
wait_while() {
  rm -f "$work/stop"
  python3 "$here/health_probe.py" "$port" "$work/stop" >"$work/probe.txt" &
  local probe=$!
  pids+=("$probe")
  sleep 0.2
  curl -fs -o /dev/null --max-time 600 "$@"
  sleep 0.2
  touch "$work/stop"
  wait "$probe"
  read -r longest_ms _ <"$work/probe.txt"
}

rows=()
baseline=""
for route in "${routes[@]}"; do
  path=${route#POST }
  target=${path//\{connector\}/$connector}
  if [ "$path" = "$route" ]; then
    wait_while "$url$target"
  else
    wait_while -X POST -H 'Content-Type: application/json' --data "${bodies[$path]}" "$url$target"
  fi
  [ -n "$baseline" ] || baseline=$longest_ms
  rows+=("$(printf '%-34s %10s %10s' "$route" "$longest_ms" "$baseline")")
  echo "${rows[-1]}"
done
stop_service

echo
echo "longest health wait while it answers at $stored assets of $REPEAT lines (ms; goal <= 50)"
printf '%-34s %10s %10s\n' "route" "figure" "/assets"
printf '%s\n' "${rows[@]}"
echo "load at end: $(load)"
