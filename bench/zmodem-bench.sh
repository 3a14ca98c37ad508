#!/usr/bin/env bash
# ZMODEM downloads of one 50 MB file, under hyperfine in the same run: the launcher's hand-off
# over loopback telnet (and onto a pseudo-terminal) against sz straight to rz on a
# pseudo-terminal pair, and the telnet hand-off against sz straight to rz on a socket pair.
# Each row is the ratio of the medians; every run's file is checked whole.
set -euo pipefail
build=${1:-build}
runs=${BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 50000000 /dev/urandom > "$work/file.bin"
mkdir -p "$work/in"
bench="$build/bench/zmodem_bench"
check="cmp -s $work/file.bin $work/in/file.bin && rm $work/in/file.bin"
hyperfine --style none --runs "$runs" --warmup 1 --export-csv "$work/times.csv" \
  "$bench handoff $work/file.bin $work/in > /dev/null && $check" \
  "$bench handoff-pty $work/file.bin $work/in > /dev/null && $check" \
  "$bench direct $work/file.bin $work/in && $check" \
  "$bench direct-socket $work/file.bin $work/in && $check" > /dev/null
# CSV rows: command,mean,stddev,median,...; rows 2 to 5 in the order above.
awk -F, 'NR > 1 { median[NR - 1] = $4 } END {
  printf "%-34s %12.1f %12.1f %-6s %9.2f\n", "zmodem 50 MB telnet vs sz-rz pty", median[1] * 1000, median[3] * 1000, "ms", median[1] / median[3]
  printf "%-34s %12.1f %12.1f %-6s %9.2f\n", "zmodem 50 MB pty vs sz-rz pty", median[2] * 1000, median[3] * 1000, "ms", median[2] / median[3]
  printf "%-34s %12.1f %12.1f %-6s %9.2f\n", "zmodem 50 MB telnet vs sz-rz socket", median[1] * 1000, median[4] * 1000, "ms", median[1] / median[4]
}' "$work/times.csv"
