#!/usr/bin/env bash
# What a developer waits for, on two cores: `make test` in a fresh clone of this repository on a
# machine that has built it before (the compiler cache is shared between clones), then one source
# file changed, rebuilt and the tests of its folder run. Each figure is printed beside its goal;
# with COLD=1 the clone is also built once without the compiler cache, the first build's time.
#
# Usage: bench/build/fresh_clone.sh        (clones HEAD: commit what you want measured)
# CORES (default 0,1) names the CPUs the builds and tests may use.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
cores=${CORES:-0,1}
jobs=$(( $(tr ',' '\n' <<<"$cores" | wc -l) ))
# The scratch folder ($work, removed at the end), load and ratio.
# shellcheck source=../service/outside_support.sh
source "$root/bench/service/outside_support.sh"

row() { printf '%-46s %14s %14s %8s\n' "$1" "$2" "$3" "$4"; }
# Seconds that "$@" takes, pinned to the cores; its output goes to $work/log.txt.
timed() {
  local started=$SECONDS
  taskset -c "$cores" "$@" >>"$work/log.txt" 2>&1 || { tail -40 "$work/log.txt" >&2; return 1; }
  echo $(( SECONDS - started ))
}

echo "load at start: $(load); cores $cores"
git clone -q "$root" "$work/clone"
cd "$work/clone"

if [ "${COLD:-0}" = 1 ]; then
  cold=$(CCACHE_DISABLE=1 timed make build BUILD=cold JOBS="$jobs")
  rm -rf cold
fi
clone_s=$(timed make test BUILD=build JOBS="$jobs")

# One file changed as an edit would: its object and the programs that link it are rebuilt, and
# the tests of its folder run.
echo "// an edit" >>src/service/logger.cpp
change_s=$(timed bash -c "make build BUILD=build JOBS=$jobs && cd build && ctest -j $jobs --test-dir tests/service")

printf '%-46s %14s %14s %8s\n' "measure" "figure" "goal" "ratio"
row "make test, fresh clone, cache warm (s)" "$clone_s" 300 "$(ratio 300 "$clone_s")"
row "one file changed, rebuilt and tested (s)" "$change_s" 120 "$(ratio 120 "$change_s")"
[ -z "${cold:-}" ] || row "first build, no compiler cache (s)" "$cold" "-" "-"
echo "ratios: goal/figure (higher is better); load at end: $(load)"
