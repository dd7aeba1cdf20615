#!/usr/bin/env bash
# Slow readers of the first "/assets/stream" message of a store of snippets that differ
# (seed_varied_store.py): plug-ins offering permessage-deflate that read their socket in 4 KiB reads
# at a set pace (stream_slow_reader.py), each on a fresh start with its stall bound:
#
#   row                                                   figure
#   first message at N, deflate, R B/s, stall S s          outcome (whole, cut close=CODE, or still
#                                                          reading after the row's most seconds),
#                                                          wire bytes, seconds, longest pong wait
#
# Rows: 20,000 B/s with streamStallSeconds=5, and 3,000 B/s with the default 30 s for at most
# SLOW_SECONDS (default 150: past the 109 s where a build that saw progress only in its own
# writes cut it; "all" reads it whole, which takes many minutes).
# Usage: bench/service/stream_slow_reader.sh [build-dir]   (default ./build, already built)
# SIZE (default 300); SERVICE_BINARY runs another kalvex-os build. Only 127.0.0.1 is contacted.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
here="$root/bench/service"
size=${SIZE:-300}
slow_seconds=${SLOW_SECONDS:-150}
[ "$slow_seconds" = all ] && slow_seconds=""
# shellcheck source=outside_support.sh
source "$here/outside_support.sh"
development_env=$ENV_FILE

make_seed_store
python3 "$here/seed_varied_store.py" fill "$(store_file)" "$size" >/dev/null
echo "load at start: $(load)"
row() {
  local rate=$1 stall=$2 most=$3
  { cat "$development_env"; echo "streamStallSeconds=$stall"; } >"$work/stall.env"
  ENV_FILE="$work/stall.env"
  start_on_seed_copy
  printf '%-48s %s\n' "first message at $size, deflate, $rate B/s, stall $stall s" \
    "$(/usr/bin/python3 "$here/stream_slow_reader.py" "$port" deflate "$rate" 4096 $most)"
  stop_service
  home="$work/seed"
}
row 20000 5 ""
row 3000 30 "$slow_seconds"
echo "load at end: $(load)"
