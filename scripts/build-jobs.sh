#!/usr/bin/env bash
# The default number of parallel compile jobs: one per core, but no more than the memory
# available now gives about 2 GB each (a batch of the unity build takes up to about 1.5 GB of
# compiler memory), and at least one.
set -euo pipefail
cores=$(nproc)
available_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || true)
jobs=$cores
if [ -n "$available_kb" ]; then
  by_memory=$(( available_kb / (2 * 1024 * 1024) ))
  (( by_memory < jobs )) && jobs=$by_memory
fi
(( jobs < 1 )) && jobs=1
echo "$jobs"
