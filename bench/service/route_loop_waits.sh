#!/usr/bin/env bash
# How long the loop is held by each route whose work grows with the store: the built kalvex-os on
# stores of 10,000, 20,000 and 50,000 snippets that differ (seed_varied_store.py), each with a tag
# and a website of its own, some shared, and the longest wait of a health probe (every few
# milliseconds, health_probe.py) while a route answers. At each size, first the answers that find
# nothing kept, each the first after a fresh start (the listing's order and texts, the metrics'
# rows), the longer of two starts; then each route below twice (the longer wait). Goal: at most
# 50 ms each; GET "/assets" is the baseline.
#
#   row                                                           longest health wait (ms)
#
# Usage: bench/service/route_loop_waits.sh [build-dir]   (default ./build, already built)
# ASSETS (default "10000 20000 50000") sets the store's sizes, grown in turn; SERVICE_BINARY runs
# another kalvex-os build (an older one, to compare in the same sitting); ROUTES replaces the list
# (lines "METHOD TARGET [BODY]", where TARGET may name {asset}, {format}, {tag}, {website} of the
# store or {connector}, a connected plug-in's identifier); FIRST replaces the list of answers
# after a start (lines "METHOD TARGET"). Only 127.0.0.1 is contacted.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
here="$root/bench/service"
sizes=${ASSETS:-10000 20000 50000}
# shellcheck source=outside_support.sh
source "$here/outside_support.sh"

default_routes='GET /assets
GET /assets/related
GET /assets/search?query=a
GET /{connector}/snapshot
GET /tags
GET /websites
GET /shares
GET /metrics/formats
POST /{connector}/suggestion {"asset":{"format":{"fragment":{"string":{"raw":"@dataclass\nclass Point:\n    x: int = 0\n    y: int = 0\n\n    @property\n    def norm(self):\n        return {\"x\": self.x, \"pairs\": [(a, b) for a, b in zip([1], [2])]}\n"},"metadata":{"ext":"py"}}}}}'
routes=${ROUTES:-$default_routes}
default_first='GET /assets
GET /metrics/formats'
first=${FIRST:-$default_first}

call() {  # method target [body]; an answer other than 2xx is told, and its wait still printed
  local status
  if [ -n "${3:-}" ]; then
    status=$(curl -s -o /dev/null -w '%{http_code}' --max-time 600 -X "$1" -H 'Content-Type: application/json' \
      --data "$3" "$url$2")
  else
    status=$(curl -s -o /dev/null -w '%{http_code}' --max-time 600 -X "$1" "$url$2")
  fi
  case "$status" in 2*) ;; *) echo "$1 $2 answered $status" >&2 ;; esac
}
created() { sed -n 's/^{"id":"\([^"]*\)".*/\1/p'; }

# One Python asset (a save suggestion compares stored code of the fragment's language) with a tag
# and a website through the service, then copies of it in the stopped store, each with a Python
# text, a tag and a website of its own.
home="$work/service"
start_service "$home"
register_application
url="http://127.0.0.1:$port"
curl -fs -o /dev/null --max-time 60 -X POST -H 'Content-Type: application/json' \
  --data '{"type":"SEEDED_ASSET","asset":{"application":{"id":"app-1","name":"VS_CODE","version":"1.0.0","platform":"LINUX","onboarded":true,"privacy":"OPEN"},"format":{"fragment":{"string":{"raw":"def total(items):\n    result = 0\n    for item in items:\n        result += item.price * item.count\n    return result\n"}}}}}' \
  "$url/assets/create"
asset=$(python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('SELECT id FROM moor_assets').fetchone()[0])" "$(store_file)")
format=$(python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('SELECT id FROM moor_formats').fetchone()[0])" "$(store_file)")
tag=$(curl -fs --max-time 60 -X POST -H 'Content-Type: application/json' \
  --data "{\"text\":\"meeting\",\"asset\":\"$asset\",\"format\":\"$format\"}" "$url/tags/create" | created)
website=$(curl -fs --max-time 60 -X POST -H 'Content-Type: application/json' \
  --data "{\"url\":\"https://example.com/notes\",\"name\":\"notes\",\"asset\":\"$asset\",\"format\":\"$format\"}" \
  "$url/websites/create" | created)
stop_service

thousands() { echo "$1" | sed -E ':a; s/([0-9])([0-9]{3})($|,)/\1,\2\3/; ta'; }
row() {  # label wait
  printf '%-100s %6s\n' "$1" "$2"
}

longest_wait() {  # method target [body]: the longest health wait (ms) while it answers twice
  local longest=0 wait
  for _ in 1 2; do
    wait=$(longest_wait_during call "$@")
    [ "$wait" -gt "$longest" ] && longest=$wait
  done
  echo "$longest"
}

# The longest health wait while `method target` answers first after a fresh start, of two starts.
first_wait() {
  local longest=0 wait
  for _ in 1 2; do
    start_service "$home"
    url="http://127.0.0.1:$port"
    wait=$(longest_wait_during call "$@")
    [ "$wait" -gt "$longest" ] && longest=$wait
    stop_service
  done
  echo "$longest"
}

for assets in $sizes; do
  python3 "$here/seed_varied_store.py" fill "$(store_file)" "$assets" >/dev/null
  shown_assets=$(thousands "$assets")
  echo "load before $shown_assets: $(load)"
  while read -r method target <&3; do
    [ -n "$method" ] || continue
    row "$method $target, first after a start: longest health wait while it answers at $shown_assets assets (ms)" \
      "$(first_wait "$method" "$target")"
  done 3<<<"$first"

  start_service "$home"
  url="http://127.0.0.1:$port"
  echo "load at start: $(load); $(stored_assets) assets"
  connector=$(connect_plugin)
  while read -r line <&3; do
    [ -n "$line" ] || continue
    shown=${line%% \{\"*}
    line=${line//\{asset\}/$asset}
    line=${line//\{format\}/$format}
    line=${line//\{tag\}/$tag}
    line=${line//\{website\}/$website}
    line=${line//\{connector\}/$connector}
    read -r method target body <<<"$line"
    row "$shown: longest health wait while it answers at $shown_assets assets (ms)" \
      "$(longest_wait "$method" "$target" "$body")"
  done 3<<<"$routes"
  stop_service
done
