#!/usr/bin/env bash
# A stop (SIGTERM) while the service's own reads of a large store are under way: the built
# kalvex-os on a store of ASSETS varied assets (seed_varied_store.py), just started, with a plug-in
# creating assets and a stream client following "/assets/stream" and, once the first creation is
# answered, the reads of READS (by default the first listing GET /assets, GET /assets/related and
# GET /tags) asked for, READS_FOR seconds before the signal. For each run: the time from the signal
# to the process's exit, whether db.sqlite-wal was left (and its size), how many of the
# acknowledged creations a copy of db.sqlite alone holds, whether the log blamed another program
# for the log left, the close code the stream client saw (1006: the connection ended without a
# close frame) and the log's lines from the stop on, counted by level (errors, warnings, info).
# Goals: the exit within the stop's 3 s grace plus its close, no log left, every acknowledged
# creation in db.sqlite alone, no other program blamed, the stream closed 1001, no error line.
#
#   run   exit (s)   wal left (bytes)   acknowledged in db.sqlite alone   log blames   stream   E/W/I
#
# Usage: bench/service/stop_during_reads.sh [build-dir]   (default ./build, already built)
# ASSETS (default 40000), RUNS (default 3), READS_FOR (seconds between the reads' start and the
# signal, default 1), READS (the targets read, each once, at the same time); SERVICE_BINARIES lists
# kalvex-os builds to run in turn on the same store, one run of each after the other (an older one
# beside this one, to compare in the same sitting); BUSY (default 0) busy loops keep that many
# cores loaded throughout, for the stop on a busy machine. The error and warning lines of the
# stop are printed under each row. Only 127.0.0.1 is contacted.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
here="$root/bench/service"
assets=${ASSETS:-40000}
runs=${RUNS:-3}
reads_for=${READS_FOR:-1}
# shellcheck source=outside_support.sh
source "$here/outside_support.sh"

# The grown store, kept aside: each run starts from a copy of it.
binaries=${SERVICE_BINARIES:-$build/app/kalvex-os}
SERVICE_BINARY=${binaries%% *}
export SERVICE_BINARY
home="$work/seed"
start_service "$home"
url="http://127.0.0.1:$port"
python3 "$here/seed_varied_store.py" create "$url" 42 >/dev/null
stop_service
python3 "$here/seed_varied_store.py" fill "$(store_file)" "$assets" >/dev/null

# Creations until the service stops answering; the identifier of each one answered goes to $1.
creator() {
  python3 - "$port" "$1" <<'PY'
import json, sys, urllib.request
port, out = sys.argv[1], sys.argv[2]
app = {"id": "app-1", "name": "VS_CODE", "version": "1.0.0", "platform": "LINUX", "onboarded": True, "privacy": "OPEN"}
with open(out, "w") as ids:
    n = 0
    while True:
        seed = {"type": "SEEDED_ASSET", "asset": {"application": app, "format": {"fragment": {"string": {
            "raw": f"Notes of the stop bench {n}: the review moves to Thursday afternoon."}}}}}
        request = urllib.request.Request(f"http://127.0.0.1:{port}/assets/create", data=json.dumps(seed).encode(),
                                         method="POST", headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=30) as answer:
                if answer.status != 200:
                    break
                ids.write(json.loads(answer.read())["id"] + "\n")
                ids.flush()
        except Exception:
            break
        n += 1
PY
}

# A plug-in following "/assets/stream" (python3-websockets, deflate as it offers by default): it
# reads every message until the connection ends, then writes to $1 the close code it was sent,
# or 1006 when the connection ended without a close frame.
follower() {
  /usr/bin/python3 - "$port" "$1" <<'PY'
import asyncio, sys
import websockets
port, out = sys.argv[1], sys.argv[2]
async def follow():
    code = 1006
    try:
        async with websockets.connect(f"ws://127.0.0.1:{port}/assets/stream", max_size=None, open_timeout=30,
                                      close_timeout=10) as ws:
            async for _ in ws:
                pass
            code = ws.close_code
    except websockets.ConnectionClosed as closed:
        code = closed.rcvd.code if closed.rcvd else 1006
    except Exception as e:
        code = f"failed: {e}"
    open(out, "w").write(f"{code}\n")
asyncio.run(follow())
PY
}

# How many of the identifiers in $2 the store file $1 alone holds (a copy without -wal and -shm).
held_alone() {
  local copy="$work/copy.sqlite"
  rm -f "$copy" "$copy-wal" "$copy-shm"
  cp "$1" "$copy"
  python3 - "$copy" "$2" <<'PY'
import sqlite3, sys
db = sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True)
ids = [line.strip() for line in open(sys.argv[2]) if line.strip()]
held = sum(1 for i in ids if db.execute("SELECT 1 FROM moor_assets WHERE id = ?", (i,)).fetchone())
print(f"{held} of {len(ids)}")
PY
}

reads=${READS:-/assets /assets/related /tags}
for _ in $(seq "${BUSY:-0}"); do
  sh -c 'while :; do :; done' &
  pids+=("$!")
done
echo "$assets assets; reads: $reads; busy loops: ${BUSY:-0}; load at start: $(load)"
printf '%-60s %4s %9s %17s %33s %11s %7s %9s\n' binary run "exit (s)" "wal left (bytes)" "acknowledged in db.sqlite alone" \
  "log blames" stream "E/W/I"
for run in $(seq "$runs"); do
for SERVICE_BINARY in $binaries; do
  export SERVICE_BINARY
  home="$work/run$run"
  rm -rf "$home"
  cp -a "$work/seed" "$home"
  rm -f "$home/out.txt"
  start_service "$home"
  url="http://127.0.0.1:$port"
  rm -f "$work/ids$run"
  creator "$work/ids$run" &
  pids+=("$!")
  rm -f "$work/stream$run"
  follower "$work/stream$run" &
  follower_pid=$!
  pids+=("$follower_pid")
  # The first creation waits for the classifier to load; the reads start once it is answered.
  for _ in $(seq 6000); do
    [ -s "$work/ids$run" ] && break
    sleep 0.01
  done
  for target in $reads; do
    curl -s -o /dev/null --max-time 120 "$url$target" &
    pids+=("$!")
  done
  sleep "$reads_for"
  signalled=$(now_ms)
  kill -TERM "$service_pid"
  while kill -0 "$service_pid" 2>/dev/null; do sleep 0.01; done
  exited=$(now_ms)
  wait "$service_pid" 2>/dev/null || true
  store=$(store_file)
  wal=absent
  [ -e "$store-wal" ] && wal=$(stat -c %s "$store-wal")
  blames=nobody
  grep -q "another program was reading" "$home/out.txt" && blames="another"
  grep -q "service's own had not ended" "$home/out.txt" && blames="its own"
  sleep 0.5  # the creator sees the stop
  wait "$follower_pid" 2>/dev/null || true
  # The log's lines from the stop's first one on.
  stop_lines=$(sed -n '/Stopping: /,$p' "$home/out.txt")
  levels="$(grep -c '^\[E\]' <<<"$stop_lines" || true)/$(grep -c '^\[W\]' <<<"$stop_lines" || true)"
  levels="$levels/$(grep -c '^\[I\]' <<<"$stop_lines" || true)"
  printf '%-60s %4s %9s %17s %33s %11s %7s %9s\n' "$SERVICE_BINARY" "$run" \
    "$(awk -v a="$signalled" -v b="$exited" 'BEGIN { printf "%.2f", (b - a) / 1000 }')" \
    "$wal" "$(held_alone "$store" "$work/ids$run")" "$blames" "$(cat "$work/stream$run" 2>/dev/null || echo none)" \
    "$levels"
  grep -A1 -E '^\[(E|W)\]' <<<"$stop_lines" | cut -c1-160 | sed 's/^/    /' || true
  echo "  load: $(load)"
done
done
echo "load at end: $(load)"
