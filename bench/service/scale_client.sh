#!/usr/bin/env bash
# The service with a huge asset and with a large store: the built kalvex-os in scratch home
# directories, driven from outside by curl, wrk and a health prober, each figure printed beside
# a baseline measured in the same run:
#
#   row                                              figure               baseline
#   longest health wait, a 60 MiB text created       ms                   the same probe on the
#     and then listed; then read by itself                                idle service
#   peak above idle of GET "/assets" holding it      MiB                  the answer's size
#     (and of GET "/asset/<id>" of it)
#   resident memory a few seconds after that answer  MiB above idle       its peak above idle
#   first answer after a start at N assets           ms                   at 0 assets
#   GET "/assets" at N, after a restart              seconds              bare_listing.py (a bare
#                                                                         read+JSON of the rows)
#   search hitting H of M assets, first after a      seconds              GET "/assets" first after
#     start and again                                                     a start / again, scaled
#                                                                         to as many bytes
#
# Usage: bench/service/scale_client.sh [build-dir]   (default ./build, already built)
# SCALE_ASSETS (default 50000) sets N, SEARCH_ASSETS (default 10000) M; HUGE_MIB (default 60) the huge text's size. Only
# 127.0.0.1 is contacted.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
here="$root/bench/service"
scale=${SCALE_ASSETS:-50000}
searched=${SEARCH_ASSETS:-10000}
huge_mib=${HUGE_MIB:-60}
# shellcheck source=outside_support.sh
source "$here/outside_support.sh"
ensure_wrk
if [ -z "${SERVICE_BINARY:-}" ]; then
  cmake --build "$build" --target kalvex-os >/dev/null
fi

rows=()
row() {
  rows+=("$(printf '%-50s %12s %12s %8s' "$1" "$2" "$3" "$4")")
  echo "${rows[-1]}"
}
echo "load at start: $(load)"


# ---- one huge text: the loop while it is created and listed, and the listing's memory ----
home="$work/huge"
start_service "$home"
url="http://127.0.0.1:$port"
register_application
# The models load with the first creation: that belongs to the start, not to the huge one.
curl -fs -o /dev/null --max-time 120 -X POST -H 'Content-Type: application/json' \
  --data '{"type":"SEEDED_ASSET","asset":{"application":{"id":"app-1","name":"VS_CODE","version":"1.0.0","platform":"LINUX","onboarded":true,"privacy":"OPEN"},"format":{"fragment":{"string":{"raw":"Bring a warm coat."}}}}}' \
  "$url/assets/create"
write_huge_seed "$huge_mib" "$work/huge.json"
# Ends the health probe and gives its longest wait, then the peak above idle beside the size of
# the answer in $3: the wait's row is named by $1, the peak's by $2.
probe_and_peak_rows() {
  probe_end
  row "longest health wait, $1 (ms)" "$longest_ms" "$idle_longest" "$(ratio "$idle_longest" "$longest_ms")"
  answer_mib=$(( $(stat -c %s "$3") >> 20 ))
  row "peak above idle, $2 (MiB)" "$((peak - idle_rss))" "$answer_mib" "$(ratio "$answer_mib" "$((peak - idle_rss))")"
}
probe_start
sleep 5
probe_end
idle_longest=$longest_ms
probe_start
curl -fs -o "$work/created.json" --max-time 600 -X POST -H 'Content-Type: application/json' --data-binary "@$work/huge.json" \
  "$url/assets/create"
huge_id=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['id'])" "$work/created.json")
rm -f "$work/created.json"
sleep 2  # the creation's transient memory given back
echo 5 >"/proc/$service_pid/clear_refs"  # the peak starts again from here
idle_rss=$(status_mib "$service_pid" VmRSS)
curl -fs -o "$work/listing.json" --max-time 600 "$url/assets"
peak=$(status_mib "$service_pid" VmHWM)
probe_and_peak_rows "${huge_mib} MiB created+listed" "GET /assets holding it" "$work/listing.json"
sleep 3
after=$(status_mib "$service_pid" VmRSS)
row "resident 3 s after that answer (MiB above idle)" "$((after - idle_rss))" "$((peak - idle_rss))" \
    "$(ratio "$((peak - idle_rss))" "$((after - idle_rss))")"
probe_start
echo 5 >"/proc/$service_pid/clear_refs"
idle_rss=$(status_mib "$service_pid" VmRSS)
curl -fs -o "$work/single.json" --max-time 600 "$url/asset/$huge_id"
peak=$(status_mib "$service_pid" VmHWM)
curl -fs -o /dev/null --max-time 600 "$url/assets/$huge_id"
probe_and_peak_rows "GET /asset(s)/<id> of it" "GET /asset/<id> of it" "$work/single.json"
rm -f "$work/single.json"
stop_service
rm -f "$work/huge.json" "$work/listing.json"

# ---- a large store: start-up, the cold listing, a search with many hits ----
home="$work/scale"
start_service "$home"
register_application
stop_service
start_service "$home"
empty_ms=$first_ms
url="http://127.0.0.1:$port"
fill_to "$searched"
# Most creations say "number 1...": a query that finds most but not all of them. The search and
# the listing are each timed first after a start (every asset's text made anew) and again (the
# texts kept); each beside the listing's time scaled to the search answer's bytes.
timed() { curl -fs -o "$work/$2" -w '%{time_total}' --max-time 600 "$url$1"; }
restart() {
  stop_service
  start_service "$home"
  url="http://127.0.0.1:$port"
}
same_bytes() {
  awk -v t="$1" -v a="$(stat -c %s "$work/search.json")" -v b="$(stat -c %s "$work/listing.json")" \
    'BEGIN { printf "%.3f", t * a / b }'
}
restart
search_first_s=$(timed "/assets/search?query=number+1" search.json)
restart
listing_first_s=$(timed /assets listing.json)
search_s=$(timed "/assets/search?query=number+1" search.json)
timed /assets listing.json >/dev/null
listing_s=$(timed /assets listing.json)
hits=$(python3 -c "import json,sys; print(len(json.load(open(sys.argv[1]))['iterable']))" "$work/search.json")
row "search, $hits hits of $stored, first after start (s)" "$search_first_s" "$(same_bytes "$listing_first_s")" \
    "$(ratio "$(same_bytes "$listing_first_s")" "$search_first_s")"
row "search, $hits hits of $stored, again (s)" "$search_s" "$(same_bytes "$listing_s")" \
    "$(ratio "$(same_bytes "$listing_s")" "$search_s")"
fill_to "$scale"
stop_service
start_service "$home"
row "first answer after start at $stored (ms)" "$first_ms" "$empty_ms" "$(ratio "$empty_ms" "$first_ms")"
url="http://127.0.0.1:$port"
cold_s=$(curl -fs -o "$work/listing.json" -w '%{time_total}' --max-time 600 "$url/assets")
bare_s=$(python3 "$here/bare_listing.py" "$(store_file)" | cut -d' ' -f1)
row "GET /assets at $stored, after a restart (s)" "$cold_s" "$bare_s" "$(ratio "$bare_s" "$cold_s")"
stop_service

echo
printf '%-50s %12s %12s %8s\n' "measure" "figure" "baseline" "ratio"
printf '%s\n' "${rows[@]}"
echo "ratios: baseline/figure (higher is better)"
echo "load at end: $(load)"
