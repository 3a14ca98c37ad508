#!/usr/bin/env bash
# make bench: every benchmark of bench/, each against its standard tool in the same run, as one
# table. The lists are generated into BUILD/bench-data (1.1 GB of disk) and removed at the end,
# however the run ends.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
data="$build/bench-data"
runs=${BENCH_RUNS:-5}
mkdir -p "$data"
trap 'rm -rf "$data"; echo "(removed the benchmark lists in $data)"' EXIT
for size in 10K 100M 1G; do "$here/make-list.sh" "$data/list-$size.txt" "$size"; done

printf '%-34s %12s %12s %-6s %9s\n' "benchmark" "vorlix" "tool" "unit" "ratio"
for size in 10K 100M 1G; do
  "$build/bench/door_bench" first-page "$data/list-$size.txt" "$runs"
done
"$here/nonstop-scan.sh" "$build" 20M 100M
"$here/callgrind-layers.sh" "$build" 2M
"$build/bench/door_bench" slow-caller "$data/list-100M.txt" 5
"$build/bench/door_bench" echo 200
"$build/bench/door_bench" memory "$data/list-10K.txt" "$data/list-100M.txt" "$data/list-1G.txt"
"$build/bench/line_bench" 20
"$here/idle-cpu.sh" "$build"
"$here/scale-bench.sh" "$build"
"$here/reader-bench.sh" "$build"
"$here/area-bench.sh" "$build"
"$here/check-list.sh" "$build" 100M
"$here/zmodem-bench.sh" "$build"
