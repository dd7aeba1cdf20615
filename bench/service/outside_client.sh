#!/usr/bin/env bash
# The service as its users meet it: the built kalvex-os in a scratch home directory, driven from
# outside by wrk, curl and a small websocket client, each figure printed beside a baseline
# measured in the same run (so that the machine's load weighs on both):
#
#   row                                         figure                 baseline
#   text creations, wrk -t1 -c1                 creations/s            health on the same client
#   code creations at 1,000 and at 10,000       creations/s            text creations; each other
#   GET "/assets" at 10,000, after a restart    seconds                bare read+JSON of the rows
#   one "/assets/stream" message at 10,000      bytes on the wire      the same without deflate
#     the last save seen on the stream          seconds after answer   a warm GET "/assets" of it
#   loop CPU per stream message at 10,000,      ms                     loop CPU of a creation
#     a plain client and a deflating one
#   text creations at 10,000, one stream        creations/s (goal      the same without a client
#     client (python3-websockets), plain and    >= 0.9 of the
#     deflating                                 baseline)
#   GET "/.well-known/health", wrk -t2 -c64     requests/s             a bare Beast server doing
#                                                                      the same SELECT and log line
#   start-up to the first answer                milliseconds           the bare server's
#
# Usage: bench/service/outside_client.sh [build-dir]   (default ./build, already built)
# SECONDS_PER_RUN (default 5) sets each wrk run's length. SERVICE_BINARY runs another kalvex-os
# build (an older one, to compare in the same sitting); the bare server is still the build
# tree's. Only 127.0.0.1 is contacted.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
seconds=${SECONDS_PER_RUN:-5}
here="$root/bench/service"
# shellcheck source=outside_support.sh
source "$here/outside_support.sh"
ensure_wrk
if [ -z "${SERVICE_BINARY:-}" ]; then
  cmake --build "$build" --target kalvex-os minimal_beast_server >/dev/null
fi

home="$work/service"
rows=()
row() {
  rows+=("$(printf '%-46s %14s %14s %8s' "$1" "$2" "$3" "$4")")
  echo "${rows[-1]}"
}
echo "load at start: $(load)"

# Start-up: the first answer of each, the service on a store made by a warm-up start.
start_service "$home"
register_application
stop_service
start_service "$home"
service_start=$first_ms service_port=$port
start_bare "$work/bare"
bare_start=$first_ms bare_port=$port
row "start-up to first answer (ms)" "$service_start" "$bare_start" "$(ratio "$bare_start" "$service_start")"

# Health under many connections, beside the bare server doing the same work.
run_wrk -t2 -c64 -d"${seconds}s" "http://127.0.0.1:$bare_port/.well-known/health"
bare_health=$rps
run_wrk -t2 -c64 -d"${seconds}s" "http://127.0.0.1:$service_port/.well-known/health"
service_health=$rps
row "health, wrk -t2 -c64 (requests/s)" "$service_health" "$bare_health" "$(ratio "$service_health" "$bare_health")"
kill "$bare_pid"

# Creations one after another on one kept connection, beside health on the same client.
url="http://127.0.0.1:$service_port"
create() {  # kind, wrk arguments...
  local kind=$1
  shift
  KIND=$kind run_wrk "$@" -s "$here/create_seed.lua" "$url/assets/create"
}
# One of each first: the models load on the first creation, which is start-up, not creation.
# (wrk waits out its duration even after its one creation.)
warm_up() {
  LIMIT=1 create text -t1 -c1 -d5s
  LIMIT=1 create code -t1 -c1 -d5s
}
warm_up
run_wrk -t1 -c1 -d"${seconds}s" "$url/.well-known/health"
client_health=$rps
create text -t1 -c1 -d"${seconds}s"
text_rate=$rps
row "text creations, wrk -t1 -c1 (/s)" "$text_rate" "$client_health" "$(ratio "$text_rate" "$client_health")"

# Code creations at 1,000 stored, on a store of their own (the rows above filled this one); the
# store then filled to exactly 10,000 for the listing and the stream, and code creations
# measured from there.
stop_service
home="$work/filled"
start_service "$home"
url="http://127.0.0.1:$port"
register_application
warm_up
fill_to 1000
create code -t1 -c1 -d"${seconds}s"
code_1k=$rps
row "code creations from ${stored} stored (/s)" "$code_1k" "$text_rate" "$(ratio "$code_1k" "$text_rate")"
fill_to 10000

# The listing after a restart, beside a bare read of the same rows and content files.
stop_service
start_service "$home"
url="http://127.0.0.1:$port"
listing_s=$(curl -fs -o "$work/listing.json" -w '%{time_total}' --max-time 600 "$url/assets")
listed=$(python3 -c "import json,sys; print(len(json.load(open(sys.argv[1]))['iterable']))" "$work/listing.json")
bare_listing_s=$(python3 "$here/bare_listing.py" "$(store_file)" | cut -d' ' -f1)
row "GET /assets at $listed, after a restart (s)" "$listing_s" "$bare_listing_s" "$(ratio "$bare_listing_s" "$listing_s")"

# One stream message with and without deflate, and how soon the last save is seen.
probe=$(python3 "$here/stream_probe.py" "$port")
value() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$probe"; }
row "stream message at $listed, deflated (bytes)" "$(value deflated_bytes)" "$(value plain_bytes)" \
    "$(ratio "$(value plain_bytes)" "$(value deflated_bytes)")"
row "last save seen on the stream (s after answer)" "$(value last_save_seen_s)" "$(value listing_fetch_s)" \
    "$(ratio "$(value listing_fetch_s)" "$(value last_save_seen_s)")"

# The loop's CPU time for one stream message at this size (the creations below grow the
# store), beside its time for a creation alone, for each kind of client.
cpu() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$loop_cpu"; }
for kind in plain deflate; do
  loop_cpu=$(/usr/bin/python3 "$here/stream_loop_cpu.py" "$port" "$service_pid" 40 "$kind")
  row "loop CPU per stream message, $kind (ms)" "$(cpu message_loop_ms)" "$(cpu creation_loop_ms)" \
      "$(ratio "$(cpu creation_loop_ms)" "$(cpu message_loop_ms)")"
done

# Text creations with an editor plug-in following the stream (plain, and one that deflates),
# beside the same without one. The two runs alternate in rounds (each pair back to back, the
# kinds taking turns, as the store grows with every run) and the round with the median ratio is
# given: one pair of runs on a shared machine moves by a quarter from one try to the next.
rounds=${STREAM_ROUNDS:-3}
stored=$(stored_assets)
declare -A round_rows=([plain]="" [deflate]="")
for round in $(seq "$rounds"); do
  for kind in plain deflate; do
    create text -t1 -c1 -d"${seconds}s"
    alone=$rps
    : >"$work/follower.txt"
    /usr/bin/python3 "$here/stream_follower.py" "$port" "$kind" >"$work/follower.txt" 2>&1 &
    follower=$!
    pids+=("$follower")
    for _ in $(seq 1200); do grep -q ready "$work/follower.txt" && break; sleep 0.1; done
    grep -q ready "$work/follower.txt" || { cat "$work/follower.txt" >&2; exit 1; }
    create text -t1 -c1 -d"${seconds}s"
    followed=$rps
    kill "$follower"
    wait "$follower" 2>/dev/null || true
    round_rows[$kind]+="$(ratio "$followed" "$alone") $followed $alone"$'\n'
  done
done
for kind in plain deflate; do
  read -r _ followed_rate alone_rate < <(printf '%s' "${round_rows[$kind]}" | sort -n | sed -n "$(((rounds + 1) / 2))p")
  echo "$kind stream client rounds (ratio followed alone): $(printf '%s' "${round_rows[$kind]}" | tr '\n' ';')" >&2
  row "text creations from ${stored}, $kind client (/s)" "$followed_rate" "$alone_rate" \
      "$(ratio "$followed_rate" "$alone_rate")"
done

stored=$(stored_assets)
create code -t1 -c1 -d"${seconds}s"
code_10k=$rps
row "code creations from ${stored} stored (/s)" "$code_10k" "$code_1k" "$(ratio "$code_10k" "$code_1k")"

echo
printf '%-46s %14s %14s %8s\n' "measure" "figure" "baseline" "ratio"
printf '%s\n' "${rows[@]}"
echo "ratios: figure/baseline for rates, baseline/figure for times and bytes (higher is better)"
echo "load at end: $(load)"
