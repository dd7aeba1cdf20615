#!/usr/bin/env bash
# How long the loop is held by each route whose work grows with the store: the built kalvex-os on
# a store of 10,000 assets, each with a tag, a website and a share, and for each route below the
# longest wait of a health probe (every few milliseconds, health_probe.py) while the route
# answers, twice (the first answer after the start, then one more). Goal: at most 50 ms each;
# GET "/assets" is the baseline.
#
#   row                                                           longest health wait (ms)
#
# Usage: bench/service/route_loop_waits.sh [build-dir]   (default ./build, already built)
# ASSETS (default 10000) sets the store's size; SERVICE_BINARY runs another kalvex-os build (an
# older one, to compare in the same sitting); ROUTES replaces the list (lines "METHOD TARGET
# [BODY]", where TARGET may name {asset}, {format}, {tag}, {website} of the store or {connector},
# a connected plug-in's identifier). Only 127.0.0.1 is contacted.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
here="$root/bench/service"
assets=${ASSETS:-10000}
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
python3 "$here/seed_varied_store.py" fill "$(store_file)" "$assets" >/dev/null
start_service "$home"
url="http://127.0.0.1:$port"
echo "load at start: $(load); $(stored_assets) assets"
connector=$(connect_plugin)

longest_wait() {  # method target [body]: the longest health wait (ms) while it answers twice
  local longest=0 wait
  for _ in 1 2; do
    wait=$(longest_wait_during call "$@")
    [ "$wait" -gt "$longest" ] && longest=$wait
  done
  echo "$longest"
}

while read -r line <&3; do
  [ -n "$line" ] || continue
  shown=${line%% \{\"*}
  line=${line//\{asset\}/$asset}
  line=${line//\{format\}/$format}
  line=${line//\{tag\}/$tag}
  line=${line//\{website\}/$website}
  line=${line//\{connector\}/$connector}
  read -r method target body <<<"$line"
  printf '%-84s %8s\n' "$shown: longest health wait while it answers at $(echo "$assets" | sed -E ':a; s/([0-9])([0-9]{3})($|,)/\1,\2\3/; ta') assets (ms)" \
    "$(longest_wait "$method" "$target" "$body")"
done 3<<<"$routes"
stop_service
