#!/usr/bin/env bash
# A nonstop scan of each list to a caller that reads as fast as it can, timed by hyperfine beside
# `tac` on the same file in the same run: medians and their ratio, then the door's own CPU per MB
# that reached the caller. VORLIX_BENCH_DOOR=PATH measures another build of the door.
# Usage: nonstop-scan.sh BUILD [SIZE...]     (default 20M 100M)
set -euo pipefail
build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(20M 100M)
here=$(cd "$(dirname "$0")" && pwd)
data="$build/bench-data"
runs=${BENCH_RUNS:-5}
for size in "${sizes[@]}"; do
  list="$data/list-$size.txt"
  "$here/make-list.sh" "$list" "$size"
  csv="$data/nonstop-$size.csv"
  hyperfine --style none --warmup 1 --runs "$runs" --export-csv "$csv" \
    "$build/bench/door_bench scan '$list'" "tac '$list' > /dev/null" > /dev/null
  awk -F, -v label="nonstop $size" 'NR == 2 { door = $4 } NR == 3 { tool = $4 }
    END { printf "%-34s %12.4f %12.4f %-6s %8.2fx  (vs tac, hyperfine medians)\n", label, door, tool, "s", door / tool }' "$csv"
  "$build/bench/door_bench" scan-cpu "$list" "$runs" 50
done
