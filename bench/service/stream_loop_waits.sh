#!/usr/bin/env bash
# How long "/assets/stream" holds the service loop as the store grows: the built kalvex-os on a
# store of snippets that differ (seed_varied_store.py), at each size a fresh start per kind of
# client (plain, deflating), and stream_loop_waits.py's figures:
#
#   row                                                        figure
#   first stream message at N, plain / deflate                 longest health wait (ms) until a few
#                                                              seconds after the client has it,
#                                                              loop CPU (ms)
#   first stream message after a listing at N, plain / deflate the same, GET /assets read whole
#                                                              first
#   followed change at N, plain / deflate                      longest health wait (ms) over CHANGES
#                                                              messages, loop CPU per message (ms)
#                                                              beside a creation's
#
# Usage: bench/service/stream_loop_waits.sh [build-dir]   (default ./build, already built)
# SIZES (default "10000 20000 50000"), CHANGES (default 3); SERVICE_BINARY runs another kalvex-os
# build (an older one, to compare in the same sitting). A message is the whole collection (about
# 80 KB of text an asset here): at 50,000 assets, gigabytes per message. Only 127.0.0.1 is
# contacted.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
here="$root/bench/service"
sizes=${SIZES:-10000 20000 50000}
changes=${CHANGES:-3}
# shellcheck source=outside_support.sh
source "$here/outside_support.sh"

make_seed_store
echo "load at start: $(load)"
printf '%-48s %10s %10s %10s %10s %10s\n' "row" "first_wait" "first_cpu" "change_wait" "change_cpu" "creation_cpu"
for size in $sizes; do
  python3 "$here/seed_varied_store.py" fill "$(store_file)" "$size" >/dev/null
  for before in "" listed; do
    for kind in plain deflate; do
      start_on_seed_copy
      # After a listing only the first message: the changes that follow are the same either way.
      figures=$(/usr/bin/python3 "$here/stream_loop_waits.py" "$port" "$service_pid" "$kind" \
        "$([ -n "$before" ] && echo 0 || echo "$changes")" $before)
      stop_service
      home="$work/seed"
      value() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$figures"; }
      printf '%-48s %10s %10s %10s %10s %10s\n' "stream at $size, $kind${before:+ after a listing} (ms)" \
        "$(value first_wait_ms)" "$(value first_loop_ms)" "$(value followed_wait_ms)" "$(value message_loop_ms)" \
        "$(value creation_loop_ms)"
    done
  done
done
echo "load at end: $(load)"
