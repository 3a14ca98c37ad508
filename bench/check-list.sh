#!/usr/bin/env bash
# check-list over a list of SIZE (default 100M) against `wc -l` of the same file, in the same
# run: wall time (hyperfine, median) and peak memory (/usr/bin/time, median of the runs), each
# as a ratio. The list is reused from BUILD/bench-data when it is there.
# Usage: check-list.sh BUILD [SIZE]
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=${1:-build}
size=${2:-100M}
here=$(cd "$(dirname "$0")" && pwd)
runs=${BENCH_RUNS:-5}
list="$build/bench-data/list-$size.txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/make-list.sh" "$list" "$size"

host="$build/vorlix-host"
"$host" check-list "$list" > "$work/report" || { tail -n 3 "$work/report" >&2; echo "check-list found errors in $list" >&2; exit 1; }
hyperfine --style none --runs "$runs" --warmup 1 --export-csv "$work/times.csv" \
  "$host check-list $list" "wc -l $list" > /dev/null
ours=$(median_of "$work/times.csv" 1)
theirs=$(median_of "$work/times.csv" 2)
ours_kb=$(peak "$host" check-list "$list")
theirs_kb=$(peak wc -l "$list")
awk -v size="$size" -v ours="$ours" -v theirs="$theirs" -v ok="$ours_kb" -v tk="$theirs_kb" 'BEGIN {
  printf "%-34s %12.1f %12.1f %-6s %9.2f\n", "check-list " size " vs wc -l", ours * 1000, theirs * 1000, "ms", ours / theirs
  printf "%-34s %12d %12d %-6s %9.2f\n", "check-list " size " memory vs wc -l", ok, tk, "KB", ok / tk
}'
