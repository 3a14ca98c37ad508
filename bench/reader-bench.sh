#!/usr/bin/env bash
# The reverse reader's benchmarks on the lists run-all.sh generated (BUILD/bench-data). Run on
# its own, it generates them and removes them at the end.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
data="$build/bench-data"
if [ ! -d "$data" ]; then
  mkdir -p "$data"
  trap 'rm -rf "$data"' EXIT
fi
for size in 10K 100M 1G; do "$here/make-list.sh" "$data/list-$size.txt" "$size"; done
"$build/bench/reader_bench" first-page "$data/list-10K.txt" "$data/list-1G.txt"
"$build/bench/reader_bench" pass "$data/list-100M.txt"
"$build/bench/reader_bench" memory "$data/list-10K.txt" "$data/list-100M.txt" "$data/list-1G.txt"
