#!/usr/bin/env bash
# Peak memory and time of one large request: a valid POST /assets/create whose fragment's
# bytes.raw holds MIB MiB (default 20) of byte values, against a freshly started service.
# Prints the body size, the answer's status and time, and how far the process's peak resident
# memory (VmHWM) rose above its resident memory before the request.
#
#   bench/service/request_memory.sh [path/to/kalvex-os]   (default: build/app/kalvex-os)
#
# Runs in a scratch home directory with the development configuration. Run from the repository root.
set -euo pipefail

BIN=${1:-build/app/kalvex-os}
MIB=${MIB:-20}
ENV_FILE=${ENV_FILE:-config/development.env}
SCRATCH=$(mktemp -d /tmp/kalvex-memory-XXXXXX)
pid=""
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$SCRATCH"' EXIT

export HOME="$SCRATCH/home" XDG_CONFIG_HOME="$SCRATCH/config" XDG_DATA_HOME="$SCRATCH/share" \
       XDG_DOCUMENTS_DIR="$SCRATCH/docs"
mkdir -p "$HOME"

# Text bytes (digits, blanks and line ends): a snippet, each byte written as two digits.
python3 - "$MIB" >"$SCRATCH/seed.json" <<'PY'
import sys
n = int(sys.argv[1]) * 1024 * 1024
line = b"0123456789 0123456789 0123456789 0123456789\n"
content = (line * (n // len(line) + 1))[:n]
app = '{"id":"app-1","name":"VS_CODE","version":"1.0.0","platform":"LINUX","onboarded":true,"privacy":"OPEN"}'
sys.stdout.write('{"type":"SEEDED_ASSET","asset":{"application":' + app +
                 ',"format":{"fragment":{"bytes":{"raw":[' + ",".join(map(str, content)) + ']}}}}}')
PY

"$BIN" --env-file "$ENV_FILE" >"$SCRATCH/out.txt" 2>&1 &
pid=$!
port=""
for _ in $(seq 2000); do
  kill -0 "$pid" 2>/dev/null || { echo "kalvex-os ended early:" >&2; cat "$SCRATCH/out.txt" >&2; exit 1; }
  [[ -z "$port" ]] && port=$(grep -o 'http://localhost:[0-9]*' "$SCRATCH/out.txt" | head -1 | sed 's/.*://' || true)
  [[ -n "$port" ]] && curl -fs -o /dev/null "http://127.0.0.1:$port/.well-known/health" && break
  sleep 0.05
done
[[ -n "$port" ]] || { echo "the service did not start" >&2; exit 1; }
curl -s -o /dev/null -X POST "http://127.0.0.1:$port/applications/register" -H 'Content-Type: application/json' \
     -d '{"id":"app-1","name":"VS_CODE","version":"1.0.0","platform":"LINUX","onboarded":true,"privacy":"OPEN"}'
sleep 1  # let start-up work (model loads) settle

kib() { grep "^$1:" "/proc/$pid/status" | awk '{print $2}'; }
before=$(kib VmRSS)
# The peak so far is start-up's; reset it so that VmHWM measures the request alone.
echo 5 >"/proc/$pid/clear_refs" 2>/dev/null || true
result=$(curl -s -o "$SCRATCH/answer.json" -w '%{http_code} %{time_total}' -X POST \
              "http://127.0.0.1:$port/assets/create" -H 'Content-Type: application/json' \
              -H 'Expect:' --data-binary @"$SCRATCH/seed.json")
peak=$(kib VmHWM)
body=$(stat -c %s "$SCRATCH/seed.json")
echo "bytes.raw ${MIB} MiB, body $((body / 1048576)) MiB: answer ${result% *} in ${result#* } s;" \
     "resident before ${before} KiB, peak $((peak / 1024)) MiB, rise $(((peak - before) / 1024)) MiB" \
     "($(( (peak - before) * 1024 * 10 / body ))/10 of the body)"
