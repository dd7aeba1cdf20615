# What the outside-client benchmarks share (sourced, not run): the real service and the bare
# Beast server as processes of their own on 127.0.0.1, wrk runs against them, and the machine's
# load. Every process started here ends with the script (cleanup on EXIT).
#
# Needs: $root (the repository), $build (the build tree, absolute) and $here (bench/service).

ENV_FILE=${ENV_FILE:-$root/config/development.env}
work=$(mktemp -d /tmp/kalvex-outside-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

load() { cut -d' ' -f1-3 /proc/loadavg; }

ensure_wrk() {
  command -v wrk >/dev/null 2>&1 && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends wrk
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# The TCP port a process listens on, from the kernel's socket table (not from its output, which
# may be buffered); empty while it listens on none.
listening_port() {
  ss -ltnpH 2>/dev/null | awk -v pid="pid=$1," '$0 ~ pid { n = split($4, a, ":"); print a[n]; exit }'
}

# Waits for the first 200 of GET /.well-known/health from process $1; sets $port, and $first_ms
# (milliseconds from $2, the start, to that answer).
await_first_answer() {
  local pid=$1 started=$2
  port=""
  for _ in $(seq 6000); do
    kill -0 "$pid" 2>/dev/null || { echo "process $pid ended early" >&2; return 1; }
    [ -n "$port" ] || port=$(listening_port "$pid")
    if [ -n "$port" ] && curl -fs -o /dev/null --max-time 2 "http://127.0.0.1:$port/.well-known/health"; then
      first_ms=$(( $(now_ms) - started ))
      return 0
    fi
    sleep 0.005
  done
  echo "process $pid gave no answer within 30 s" >&2
  return 1
}

# Starts kalvex-os in the scratch home $1 (kept between starts: the same store); sets $service_pid,
# $port and $first_ms.
start_service() {
  local home=$1 started
  mkdir -p "$home/home" "$home/run"
  chmod 700 "$home/run"
  started=$(now_ms)
  HOME="$home/home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/share" XDG_DOCUMENTS_DIR="$home/docs" \
    XDG_RUNTIME_DIR="$home/run" "${SERVICE_BINARY:-$build/app/kalvex-os}" --env-file "$ENV_FILE" >>"$home/out.txt" 2>&1 &
  service_pid=$!
  pids+=("$service_pid")
  await_first_answer "$service_pid" "$started"
}

stop_service() {
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
}

# A store of varied snippets made once ($work/seed: a few assets through the service, grown later
# while it is stopped), and a start on a fresh copy of it ($work/run, as $home), so that every run
# begins from the same files.
make_seed_store() {
  home="$work/seed"
  start_service "$home"
  python3 "$(dirname "${BASH_SOURCE[0]}")/seed_varied_store.py" create "http://127.0.0.1:$port" 40 >/dev/null
  stop_service
}
start_on_seed_copy() {
  rm -rf "$work/run"
  cp -a "$work/seed" "$work/run"
  home="$work/run"
  start_service "$home"
}

# Registers the application that the creations name (create_seed.lua, stream_probe.py) with the
# service on $port, as a plug-in does before it creates assets.
register_application() {
  curl -fs -o /dev/null --max-time 10 -X POST -H 'Content-Type: application/json' \
    --data '{"id":"app-1","name":"VS_CODE","version":"1.0.0","platform":"LINUX","onboarded":true,"privacy":"OPEN"}' \
    "http://127.0.0.1:$port/applications/register"
}

# Connects a VS Code plug-in to the service at $url; prints its connector identifier.
connect_plugin() {
  curl -fs --max-time 10 -X POST -H 'Content-Type: application/json' \
    --data '{"application":{"name":"VS_CODE","version":"1.0.0","platform":"LINUX"}}' "$url/connect" |
    python3 -c "import json,sys; print(json.load(sys.stdin)['application']['id'])"
}

# Starts the bare Beast server with the health probe's work (a SELECT and a log line) in the
# folder $1; sets $bare_pid, $port and $first_ms.
start_bare() {
  local folder=$1 started
  mkdir -p "$folder"
  started=$(now_ms)
  "$build/bench/server/minimal_beast_server" "$folder" >"$folder/out.txt" 2>&1 &
  bare_pid=$!
  pids+=("$bare_pid")
  await_first_answer "$bare_pid" "$started"
}

# Runs wrk (arguments as wrk takes them, URL last) and sets $rps and $requests; fails when any
# request failed.
run_wrk() {
  local report="$work/wrk.txt"
  # A long time limit: on a loaded machine one answer may take seconds, which is not a failure.
  wrk --timeout 30s "$@" >"$report" 2>&1
  if grep -q "Non-2xx" "$report" || grep -q "Socket errors" "$report"; then
    echo "wrk saw failed requests:" >&2
    cat "$report" >&2
    return 1
  fi
  rps=$(awk '/^Requests\/sec:/ {printf "%.0f", $2}' "$report")
  requests=$(awk '/requests in/ {print $1}' "$report")
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "n/a"; else printf "%.2f", a / b }'; }

# The store of the service in the scratch home $home, and how many assets it holds.
store_file() { find "$home/docs" -name '*.sqlite' | head -n 1; }
stored_assets() {
  python3 -c "import sqlite3,sys; print(sqlite3.connect(f'file:{sys.argv[1]}?mode=ro', uri=True).execute('SELECT count(*) FROM moor_assets').fetchone()[0])" "$(store_file)"
}

# Creates text assets on the service at $url until its store holds $1; sets $stored.
fill_to() {
  local have
  have=$(stored_assets)
  while [ "$have" -lt "$1" ]; do
    # wrk runs its whole duration even when every thread has stopped: about the time the
    # creations take, and a next round for any left.
    LIMIT=$(($1 - have)) THREADS=2 KIND=text run_wrk -t2 -c2 -d$((($1 - have) / 1000 + 1))s \
      -s "$here/create_seed.lua" "$url/assets/create"
    have=$(stored_assets)
  done
  stored=$have
}

# A line of the process's /proc status (VmRSS, VmHWM) in MiB.
status_mib() { awk -v key="$2:" '$1 == key { printf "%d", $2 / 1024 }' "/proc/$1/status"; }

# Writes to $2 the seed of a text creation whose text is $1 MiB of numbered lines.
write_huge_seed() {
  python3 - "$1" "$2" <<'PY'
import json, sys
size = int(sys.argv[1]) << 20
lines, total, n = [], 0, 0
while total < size:
    line = f"Line {n}: the review of the quarterly notes moves to Thursday afternoon.\n"
    lines.append(line); total += len(line); n += 1
text = "".join(lines)[:size]
application = {"id": "app-1", "name": "VS_CODE", "version": "1.0.0", "platform": "LINUX", "onboarded": True, "privacy": "OPEN"}
seed = {"type": "SEEDED_ASSET", "asset": {"application": application, "format": {"fragment": {"string": {"raw": text}}}}}
open(sys.argv[2], "w").write(json.dumps(seed))
PY
}

# The health prober (health_probe.py) runs in the background from probe_start until probe_end,
# which sets $longest_ms (the longest wait for a health answer) and $answers.
probe_start() {
  rm -f "$work/stop" "$work/stop.ready"
  python3 "$here/health_probe.py" "$port" "$work/stop" >"$work/probe.txt" &
  probe_pid=$!
  pids+=("$probe_pid")
  # Its first answer has come: what follows is probed from its start.
  for _ in $(seq 6000); do
    [ -e "$work/stop.ready" ] && return 0
    kill -0 "$probe_pid" 2>/dev/null || break
    sleep 0.01
  done
  echo "the health probe gave no answer" >&2
  return 1
}
probe_end() {
  touch "$work/stop"
  wait "$probe_pid"
  read -r longest_ms answers <"$work/probe.txt"
}
# Prints the longest health wait (ms) while the command in "$@" runs, the probe going from a
# moment before it starts to a moment after it ends.
longest_wait_during() {
  probe_start
  sleep 0.5
  "$@"
  sleep 0.5
  probe_end
  echo "$longest_ms"
}
