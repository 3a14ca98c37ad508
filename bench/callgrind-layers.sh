#!/usr/bin/env bash
# Instructions per list byte of a nonstop scan, by layer: the door under callgrind for a first-page
# run and for a whole nonstop scan of the same list; the first page is subtracted, so what is left
# is the scan itself. Counts are repeatable from run to run.
# Usage: callgrind-layers.sh BUILD [SIZE]     run both under callgrind, then report
#        callgrind-layers.sh --report FIRST SCAN LIST_BYTES   report on earlier outputs
set -euo pipefail

# Self cost of every function, grouped by the layer of the file it was compiled from (code inlined
# from a system header counts for the function it was inlined into).
layers() {
  callgrind_annotate --auto=no --inclusive=no --threshold=100 "$1" 2>/dev/null | awk '
    /^ *[0-9,]+ / && /:/ {
      ir = $1; gsub(",", "", ir);
      f = $0; sub(/^ *[0-9,]+ (\([^)]*\) )?/, "", f);
      if (f ~ /^(\/|\.\/)/ && f ~ /:(pc|hw|pic|uart|linux_lines|charset|screen|console|terminal_view|spy)::/) sub(/^[^:]*:/, "", f);
      if (f ~ /platform\/pc\/|platform\/hardware\.h|^(pc|hw|pic)::/) l = "simulated PC (platform/pc)";
      else if (f ~ /device\/(uart|port)|^uart::/) l = "UART driver and ports (device/)";
      else if (f ~ /platform\/linux\/(fd_line|telnet|charset|tty_line|tcp_line)|platform\/line|^(linux_lines|charset)::/) l = "line (platform/linux)";
      else if (f ~ /session\//) l = "session";
      else if (f ~ /device\/screenwriter|platform\/(screen|video|console)|platform\/linux\/(terminal_view|render|spy|screen_dump)|^(screen|console|terminal_view|spy)::/) l = "local screen";
      else if (f ~ /lister\//) l = "lister";
      else if (f ~ /platform\/(idle|bios)/) l = "idle point and ticks";
      else if (f ~ /platform\/counted_string/) l = "counted strings";
      else l = "libc, libstdc++";
      cost[l] += ir;
    }
    END { for (l in cost) printf "%s\t%.0f\n", l, cost[l] }' | sort
}

report() {
  local first=$1 scan=$2 bytes=$3
  echo "instructions per list byte of a nonstop scan (first page subtracted)"
  join -t $'\t' -a 1 -e 0 -o 0,1.2,2.2 <(layers "$scan") <(layers "$first") |
    awk -F '\t' -v bytes="$bytes" '{ d = ($2 - $3) / bytes; total += d; printf "%-34s %8.1f\n", $1, d }
      END { printf "%-34s %8.1f\n", "total", total }'
}

if [ "${1:-}" = "--report" ]; then
  report "$2" "$3" "$4"
  exit 0
fi
build=${1:-build}
size=${2:-2M}
here=$(cd "$(dirname "$0")" && pwd)
data="$(cd "$build" && pwd)/bench-data"  # absolute: the door runs in a directory of its own
list="$data/list-$size.txt"
out="$data/callgrind-$size"
"$here/make-list.sh" "$list" "$size"
"$build/bench/door_bench" callgrind "$list" "$out"
report "$out.first" "$out.scan" "$(stat -c %s "$list")"
