#!/usr/bin/env bash
# The scale of one machine: N doors at once on raw-socket callers over loopback (SCALE_DOORS,
# default "500 1000"), each against the standard tool on the same sockets in the same run
# (tail for the first page, head waiting for a key, tac for the scan), as scale_bench measures
# them: the last caller's first page, the doors' idle CPU and wake-ups from schedstat, PSS, all
# N scanning a 1 MB list at once. Medians of SCALE_RUNS runs (default 3), IDLE_SECONDS of idle
# (default 10). The open-file limit is raised to its hard limit for the callers' sockets.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/make-list.sh" "$work/list-1M.txt" 1M
ulimit -n "$(ulimit -Hn)"
for n in ${SCALE_DOORS:-500 1000}; do
  "$build/bench/scale_bench" "$n" "$work/list-1M.txt" "${IDLE_SECONDS:-10}" "${SCALE_RUNS:-3}"
done
