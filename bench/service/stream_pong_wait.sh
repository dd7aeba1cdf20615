#!/usr/bin/env bash
# The first "/assets/stream" message of a store of snippets that differ (seed_varied_store.py), read
# by a plug-in that paces its reads and pings meanwhile (stream_pong_wait.py), at each size a fresh
# start per kind of client:
#
#   row                              figure
#   first message at N, KIND, R MB/s  longest pong wait (ms), pongs, wire MB, seconds, peak growth (MiB)
#
# Usage: bench/service/stream_pong_wait.sh [build-dir]   (default ./build, already built)
# SIZES (default "5000 10000"), RATE (MB/s the reader takes, default 2), SECONDS_MOST (the longest read,
# default the whole message); SERVICE_BINARY runs another kalvex-os build. Only 127.0.0.1 is
# contacted.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
here="$root/bench/service"
sizes=${SIZES:-5000 10000}
rate=${RATE:-2}
# shellcheck source=outside_support.sh
source "$here/outside_support.sh"

make_seed_store
echo "load at start: $(load)"
for size in $sizes; do
  python3 "$here/seed_varied_store.py" fill "$(store_file)" "$size" >/dev/null
  for kind in plain deflate; do
    start_on_seed_copy
    printf '%-36s %s\n' "first message at $size, $kind, $rate MB/s" \
      "$(/usr/bin/python3 "$here/stream_pong_wait.py" "$port" "$service_pid" "$kind" "$rate" ${SECONDS_MOST:-})"
    stop_service
    home="$work/seed"
  done
done
echo "load at end: $(load)"
