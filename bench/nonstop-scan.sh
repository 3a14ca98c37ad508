#!/usr/bin/env bash
# A nonstop scan of each list to a caller that reads as fast as it can, timed by hyperfine beside
# `tac` on the same file in the same run: medians and their ratio, then the door's own CPU per MB
# that reached the caller. hyperfine times all runs of one command before the next, so a machine
# whose speed drifts would skew one ratio: the pair is timed in BENCH_ROUNDS rounds (default 3)
# and the ratio reported is the median of the rounds' ratios, beside the medians of the rounds'
# medians.
# VORLIX_BENCH_DOOR=PATH measures another build of the door.
# Usage: nonstop-scan.sh BUILD [SIZE...]     (default 20M 100M)
set -euo pipefail
build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(20M 100M)
here=$(cd "$(dirname "$0")" && pwd)
data="$build/bench-data"
runs=${BENCH_RUNS:-5}
rounds=${BENCH_ROUNDS:-3}
for size in "${sizes[@]}"; do
  list="$data/list-$size.txt"
  "$here/make-list.sh" "$list" "$size"
  for round in $(seq "$rounds"); do
    hyperfine --style none --warmup 1 --runs "$runs" --export-csv "$data/nonstop-$size-$round.csv" \
      "$build/bench/door_bench scan '$list'" "tac '$list' > /dev/null" > /dev/null
  done
  # Each round's CSV: a header, the door's row, tac's row; column 4 is the median.
  for round in $(seq "$rounds"); do sed -n '2p;3p' "$data/nonstop-$size-$round.csv" | cut -d, -f4 | paste -sd' '; done |
    awk -v label="nonstop $size" '
      { door[NR] = $1; tool[NR] = $2; ratio[NR] = $1 / $2 }
      function median(a, n,    i, j, t) {
        for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
      }
      END {
        d = median(door, NR); t = median(tool, NR); r = median(ratio, NR)
        printf "%-34s %12.4f %12.4f %-6s %8.2fx  (vs tac: medians of %d rounds; ratio %.2f-%.2f)\n", label, d, t, "s", r, NR, ratio[1], ratio[NR]
      }'
  "$build/bench/door_bench" scan-cpu "$list" "$runs" 50
done
