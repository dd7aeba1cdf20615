#!/usr/bin/env bash
# What the answers that hold the whole collection cost: the built kalvex-os on a store of assets
# that differ (seed_varied_store.py: code of 5-200 lines in several languages and prose, each
# with a tag and a website of its own), at 3,000 and then 10,000 assets, and for each route below
# the time to its whole answer, the answer's size and how far the service's resident memory rose
# while it answered (its peak, VmHWM, reset before the request; else VmRSS polled), the best time
# and the largest rise of ROUNDS answers. The collection's texts are made once first (a listing
# after the start), as after any listing. Before them, the answers that find nothing kept, each
# the first after a fresh start (the best of ROUNDS starts): the lists make the texts of the
# assets they list alone, where the listing makes every asset's.
# Goals: the snapshot within 2x the listing's time, and no answer raising the memory by more
# than half its own size; first after a start, /shares within 0.25x and /tags within 0.6x the
# first listing's time.
#
#   route                                     assets   time (s)   answer (MiB)   memory rise (MiB)
#
# The lists of every tag, website and share hold a record of each asset (a share of one in seven)
# with the asset's own texts in it, so their answers grow with the store as the listing's does.
#
# Usage: bench/service/collection_reads.sh [build-dir]   (default ./build, already built)
# ASSETS (default "3000 10000") lists the store sizes, in rising order (ASSETS="10000 50000" for
# the large store); ROUNDS (default 2);
# SERVICE_BINARY runs another kalvex-os build (an older one, to compare in the same sitting);
# ROUTES replaces the list (lines "METHOD TARGET [BODY]", where TARGET may name {connector}, a
# connected plug-in's identifier; empty for none); FIRST replaces the list of answers after a
# start (lines "METHOD TARGET"; empty for none). Only 127.0.0.1 is contacted.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
here="$root/bench/service"
sizes=${ASSETS:-3000 10000}
rounds=${ROUNDS:-2}
# shellcheck source=outside_support.sh
source "$here/outside_support.sh"

# The advised suggestion: a Python fragment unlike every stored one, so saving it is advised and
# the answer lists every stored asset compared.
default_routes='GET /assets
GET /{connector}/snapshot
GET /tags
GET /websites
GET /shares
POST /{connector}/suggestion {"asset":{"format":{"fragment":{"string":{"raw":"@dataclass\nclass Point:\n    x: int = 0\n    y: int = 0\n\n    @property\n    def norm(self):\n        return {\"x\": self.x, \"pairs\": [(a, b) for a, b in zip([1], [2])]}\n"},"metadata":{"ext":"py"}}}}}'
routes=${ROUTES-$default_routes}
default_first='GET /assets
GET /shares
GET /tags
GET /websites'
first=${FIRST-$default_first}

# The peak is reset when the kernel lets us; otherwise a poller keeps the largest VmRSS.
peak_start() {
  rise_from=$(status_mib "$service_pid" VmRSS)
  if echo 5 2>/dev/null >"/proc/$service_pid/clear_refs"; then
    poller_pid=""
  else
    python3 - "$service_pid" "$work/peak" <<'PY' &
import sys, time, os
pid, out = sys.argv[1], sys.argv[2]
peak = 0
while not os.path.exists(out + ".stop"):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                peak = max(peak, int(line.split()[1]))
    time.sleep(0.005)
open(out, "w").write(str(peak // 1024))
PY
    poller_pid=$!
    pids+=("$poller_pid")
  fi
}
peak_end() {  # prints the rise in MiB
  local peak
  if [ -z "$poller_pid" ]; then
    peak=$(status_mib "$service_pid" VmHWM)
  else
    touch "$work/peak.stop"
    wait "$poller_pid"
    rm -f "$work/peak.stop"
    peak=$(cat "$work/peak")
  fi
  echo $((peak - rise_from))
}

# One answer, read whole and dropped: sets $seconds and $bytes; an answer other than 2xx is told.
answer() {  # method target [body]
  local result status
  if [ -n "${3:-}" ]; then
    result=$(curl -s -o /dev/null -w '%{http_code} %{time_total} %{size_download}' --max-time 600 -X "$1" \
      -H 'Content-Type: application/json' --data "$3" "$url$2")
  else
    result=$(curl -s -o /dev/null -w '%{http_code} %{time_total} %{size_download}' --max-time 600 -X "$1" "$url$2")
  fi
  read -r status seconds bytes <<<"$result"
  case "$status" in 2*) ;; *) echo "$1 $2 answered $status" >&2 ;; esac
}

# method target [body]: the row's figures over $rounds answers; with $fresh set, each the first
# after a start of its own.
measure() {
  local best="" rise most=0 size=0
  for _ in $(seq "$rounds"); do
    if [ -n "${fresh:-}" ]; then
      start_service "$home"
      url="http://127.0.0.1:$port"
    fi
    sleep 1  # the memory freed by the answer before is given back
    peak_start
    answer "$@"
    rise=$(peak_end)
    [ -z "${fresh:-}" ] || stop_service
    [ "$rise" -gt "$most" ] && most=$rise
    size=$bytes
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
  done
  printf '%10s %14s %19s\n' "$best" "$(awk -v b="$size" 'BEGIN { printf "%.1f", b / 1048576 }')" "$most"
}

# A few dozen assets made through the service in every kind, then grown in the stopped store.
home="$work/service"
start_service "$home"
url="http://127.0.0.1:$port"
python3 "$here/seed_varied_store.py" create "$url" 42 >/dev/null
stop_service

printf '%-42s %6s %10s %14s %19s\n' route assets "time (s)" "answer (MiB)" "memory rise (MiB)"
for size in $sizes; do
  python3 "$here/seed_varied_store.py" fill "$(store_file)" "$size" >/dev/null
  fresh=1
  while read -r method target <&3; do
    [ -n "$method" ] || continue
    printf '%-42s %6s ' "$method $target, first after a start" "$size"
    measure "$method" "$target"
  done 3<<<"$first"
  fresh=""
  [ -n "$routes" ] || continue
  start_service "$home"
  url="http://127.0.0.1:$port"
  echo "load at start: $(load); $(stored_assets) assets"
  connector=$(connect_plugin)
  answer GET /assets  # every asset's text made once
  while read -r line <&3; do
    [ -n "$line" ] || continue
    shown=${line%% \{\"*}
    line=${line//\{connector\}/$connector}
    read -r method target body <<<"$line"
    printf '%-42s %6s ' "$shown" "$size"
    measure "$method" "$target" "$body"
  done 3<<<"$routes"
  stop_service
done
echo "load at end: $(load)"
