#!/usr/bin/env bash
# Start-up time of the service: from process start to the first answered
# GET /.well-known/health, median of 10 starts (after one warm-up start that creates the store).
#
#   bench/service/startup.sh [path/to/kalvex-os]   (default: build/app/kalvex-os)
#
# Every start runs in one scratch home directory with the development configuration, so the
# user's own data is never touched. Run from the repository root.
set -euo pipefail

BIN=${1:-build/app/kalvex-os}
RUNS=${RUNS:-10}
ENV_FILE=${ENV_FILE:-config/development.env}
SCRATCH=$(mktemp -d /tmp/kalvex-startup-XXXXXX)
trap 'rm -rf "$SCRATCH"' EXIT

export HOME="$SCRATCH/home" XDG_CONFIG_HOME="$SCRATCH/config" XDG_DATA_HOME="$SCRATCH/share" \
       XDG_DOCUMENTS_DIR="$SCRATCH/docs"
mkdir -p "$HOME"

# One start: prints the milliseconds until the health probe answered.
start_once() {
  local out="$SCRATCH/out.txt" port="" t0 t1 pid
  : >"$out"
  t0=$(date +%s%N)
  "$BIN" --env-file "$ENV_FILE" >"$out" 2>&1 &
  pid=$!
  while :; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "kalvex-os ended early:" >&2; cat "$out" >&2; return 1
    fi
    if [[ -z "$port" ]]; then
      # From the kernel's socket table: the output is buffered and would come late.
      port=$(ss -ltnpH 2>/dev/null | awk -v p="pid=$pid," '$0 ~ p { n = split($4, a, ":"); print a[n]; exit }')
    fi
    if [[ -n "$port" ]] && curl -fs -o /dev/null --max-time 2 "http://127.0.0.1:$port/.well-known/health"; then
      t1=$(date +%s%N)
      break
    fi
    sleep 0.005
  done
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo $(( (t1 - t0) / 1000000 ))
}

start_once >/dev/null  # warm-up: creates the store and the identity file
times=()
for _ in $(seq "$RUNS"); do times+=("$(start_once)"); done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
n=${#sorted[@]}
if (( n % 2 )); then median=${sorted[n/2]}; else median=$(( (sorted[n/2-1] + sorted[n/2]) / 2 )); fi
echo "start-up to first answered GET /.well-known/health: median ${median} ms over ${n} starts (${times[*]})"
